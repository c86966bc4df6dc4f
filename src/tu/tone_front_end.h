#pragma once
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tu/frequency_tracker.h"
#include "tu/impulse_blanker.h"
#include "tu/input_ring.h"
#include "tu/mirrored_correlators.h"
#include "tu/neighbour_shadow.h"
#include "tu/tone_plan.h"

namespace tu {

// What the filters matched to one bit show at one sample: the envelopes of the mark and space
// filters over the bit that ends there, and the powers of the two reference filters beside the
// pair (a shift below and above it), which hold only noise unless something else is there.
struct ToneSample {
    float mark = 0;
    float space = 0;
    float noiseBelow = 0;
    float noiseAbove = 0;
    // How plainly the pair stands alone in the spectrum of the last second or so
    // (FrequencyTracker::standsAlone): an FSK signal's two narrow tones, not voice.
    float standsAlone = 0;
};

struct FrontEndSettings {
    double markHz = 2125;
    double shiftHz = 170;  // space = mark + shift; reversed, space = mark − shift
    bool reverse = false;
    bool autoMark = false;   // find the strongest pair, any mark in the band of tone_plan.h
    bool autoShift = false;  // with autoMark: the shift too, among the standard shifts
    bool afc = true;         // follow ± afcRangeHz of drift and offset
    double afcRangeHz = 110;
    int rate = 8000;
};

// The demodulator's filters, on the tones the frequency tracker follows. Each sample goes to the
// filters as it arrives, so that decisions wait for nothing but the bits themselves. Before the
// filters the signal is mixed down to the middle of the pair and decimated, so that they run
// at an eighth of the rate or less: the output comes at outputRate().
class ToneFrontEnd {
  public:
    // The input the front end needs held in the ring: long enough to reach back to before the
    // first characters of a signal whose pair (or shift) is found only once it keys.
    static constexpr int heldSeconds = 8;

    // Reads the receiver's ring `input` (held for heldSeconds at least) from its sample
    // `origin` on: the front end's input sample 0.
    ToneFrontEnd(const FrontEndSettings& settings, const InputRing& input, std::int64_t origin);

    // The rate of the bits: chooses the decimation (at least 16 output samples a bit) and
    // rebuilds the filters, empty. The output samples are counted again from 0.
    void setBaud(double baud);
    // Takes the ring's samples it has not taken yet, up to `end` (a sample number of the
    // ring); appends an output sample for every decimation() of them.
    void take(std::int64_t end, std::vector<ToneSample>& out);

    std::int64_t taken() const { return pushed_; }  // input samples
    int decimation() const { return decimation_; }
    int outputRate() const { return settings_.rate / decimation_; }
    // The input sample at which output sample k's window ends: k·decimation() + offset().
    std::int64_t offset() const { return offset_; }
    // Input samples between one arriving and the output sample whose window ends on it, at most.
    int delay() const;
    // The tracker's measure of the pair (FrequencyTracker::standsAloneAt) as of input sample
    // `sample`, asked for in order.
    double standsAloneAt(std::int64_t sample) { return tracker_.standsAloneAt(sample); }
    // The same as of the tracker's last update.
    double standsAlone() const { return tracker_.standsAlone(); }
    double markHz() const;  // as followed
    double spaceHz() const;

    // How many times the tracker has moved the filters to another pair at once: the output
    // since then was filtered on the pair before, in part.
    unsigned pairMoves() const { return tracker_.moves(); }
    bool settled() const { return tracker_.settled(); }  // FrequencyTracker::settled
    // The earliest output sample that replay() can give again: the input of the last few
    // seconds is held.
    std::int64_t earliestReplay() const;
    // Filters the input held again, on the pair as now followed, from output sample `from`
    // (not before earliestReplay()) on, with the filters started empty there; appends those
    // output samples, up to the last input pushed. The tracker's measure of the pair as of now
    // holds for all of them.
    void replay(std::int64_t from, std::vector<ToneSample>& out);

  private:
    void retune();
    void buildFilters(double shiftHz);
    // The input [from, to) as the ring holds it, in its own numbers, through the filters.
    void filterHeld(std::int64_t from, std::int64_t to, std::vector<ToneSample>& out);
    void filter(std::span<const float> samples, std::vector<ToneSample>& out);

    FrontEndSettings settings_;
    const InputRing& input_;  // the clean input of the last seconds, for the tracker and replay()
    std::int64_t origin_;     // the ring's sample that is input sample 0
    FrequencyTracker tracker_;
    int decimation_ = 1;
    std::int64_t offset_ = 0;
    std::int64_t pushed_ = 0;  // input samples
    // The decimating filter: a triangle two blocks long (a second-order CIC filter, nulls at
    // every multiple of the output rate), from each block's plain and ramped sums.
    std::complex<float> blockSum_, blockRamp_, lastRamp_;
    int inBlock_ = 0;
    std::vector<float> straddling_;  // a block that the ring's end and start split, whole
    // The mixer's phase at the start of each block, and its turns within a block, plain and
    // ramped, their real and imaginary parts apart (whole blocks are summed four at a time).
    std::complex<float> mixer_{1, 0}, mixerBlockStep_{1, 0};
    std::vector<float> turnsRe_, turnsIm_, rampedRe_, rampedIm_;
    double referenceGain_ = 1;
    ImpulseBlanker blanker_;  // between the decimator and the tone filters
    // The pair's two tones, and the reference filters below and above it, at their offsets
    // from the middle of the pair.
    std::unique_ptr<MirroredCorrelators> filters_;
    // Puts right the tone filter that a close neighbour's tone lies over.
    std::unique_ptr<NeighbourShadow> shadow_;
    std::vector<ShadowSample> shadowed_;  // the filters' output of one run, through the shadow
    double tunedLowHz_ = 0;
    double baud_ = 45;
    double shiftHz_ = 0;  // the filters'; the tracker's, once found
    int sinceRetune_ = 0;
};

}  // namespace tu
