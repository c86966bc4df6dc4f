#pragma once
#include <complex>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "tu/power_transform.h"
#include "tu/tone_finder.h"

namespace tu {

struct TrackerSettings {
    double lowHz = 2125;  // the lower tone of the pair as set
    double shiftHz = 170;
    // Search the whole audio band for the strongest pair and follow it, instead of following
    // the set pair within ± rangeHz.
    bool searchAll = false;
    double lowestHz = 300, highestHz = 3000;  // the lower tone's range for the whole search
    double rangeHz = 110;
    double halfWidthHz = 22.5;  // each tone's band: half the baud rate suits the filters
    bool markIsLow = true;
    // With searchAll: find the shift too, among 170, 425 and 850 Hz, from the first pair that
    // keys with both tones.
    bool searchShifts = false;
    int rate = 8000;
};

// Automatic frequency control: follows the pair of tones in an averaged power spectrum of the
// signal, re-estimated every eighth of a second. While no pair stands clearly above the noise
// it holds the last estimate (the set tones to begin with, or none in a whole search).
class FrequencyTracker {
  public:
    explicit FrequencyTracker(const TrackerSettings& settings);
    ~FrequencyTracker();
    FrequencyTracker(const FrequencyTracker&) = delete;
    FrequencyTracker& operator=(const FrequencyTracker&) = delete;

    void push(std::span<const float> samples);
    double lowHz() const { return lowHz_; }
    double shiftHz() const { return shiftHz_; }  // as set, or as found
    bool locked() const { return locked_; }
    // How plainly the pair followed stands alone in the spectrum (pairStandsAlone), as of the
    // last update; before the first, high (a signal already there when decoding starts), and
    // 0 while a whole search has found no pair.
    double standsAlone() const { return standsAlone_; }
    // The same as of input sample `sample` (counted from the first pushed): from the last
    // update that had only the samples before it. Asked for in order, as the filters give
    // their output; what is older is let go.
    double standsAloneAt(std::int64_t sample);
    // Input samples from one update to the next.
    static constexpr int updateEvery = 2048;  // four transforms
    // How many times the tracker has moved to another pair at once (found it, or the shift),
    // rather than followed the one it has by small steps.
    unsigned moves() const { return moves_; }
    // Whether the first estimates are in: until then the pair may yet move (with AFC, or in a
    // whole search) on a spectrum that has only begun.
    bool settled() const;
    // The pair's measure as of the last update holds from input sample `sample` on: the audio
    // since then is being heard again on the pair moved to.
    void restateFrom(std::int64_t sample);

  private:
    void transform();
    void remember(std::span<const float> samples);
    void update();
    void follow(const PowerSpectrum& spectrum);
    // Whether the pair whose lower tone is at `lowHz` keys as an FSK signal, over the last
    // second. A steady lone tone counts as a mark idling where `loneMark` is given; where it
    // is not, a whole second must show the keying plainly.
    bool keysAt(double lowHz, bool loneMark = true) const;
    void lockWithShift(const PowerSpectrum& spectrum, const PairSearch& search);

    TrackerSettings settings_;
    PowerTransform transform_;
    std::vector<float> window_;
    std::vector<float> power_;    // of the last frame transformed
    std::size_t framed_ = 0;      // samples of this frame gathered
    int frames_ = 0;              // frames of this update transformed
    std::vector<float> fresh_;    // the positive half of this update's first frame
    std::vector<float> average_;  // the positive half, averaged over updates
    bool averaged_ = false;
    std::vector<float> keying_;  // the positive half, averaged over every frame
    bool keyingAveraged_ = false;
    std::vector<float> recent_;  // the last second of input, from recentAt_ on
    std::size_t recentAt_ = 0;
    std::size_t recentFilled_ = 0;
    double lowHz_;
    double shiftHz_;
    bool locked_;
    bool jumped_ = false;  // to another pair, in this update
    unsigned moves_ = 0;
    int betterElsewhere_ = 0;
    bool keyed_ = false;         // a pair with both tones has been found
    int keyedSeen_ = 0;          // updates in a row that found one
    int plainerFor_ = 0;         // updates in a row that a plainer keyed pair stood in range
    int sinceKeyedHere_ = 1000;  // updates since the pair followed last showed both tones
    int absentFor_ = 0;          // updates in a row without the pair followed
    unsigned updates_ = 0;
    double standsAlone_ = 1e9;  // before the first update, nothing is known against a signal
    double pairMeasure_ = 1e9;  // the same, even where the pair has just been moved to
    std::int64_t pushed_ = 0;
    // Each update's measure, from the input sample after its last on.
    std::deque<std::pair<std::int64_t, double>> measures_{{0, 1e9}};
    static constexpr std::int64_t noMeasureYet = INT64_MAX;
    std::int64_t nextMeasureFrom_ = noMeasureYet;  // the sample from which measures_[1] holds
    double noisePerBand_ = 0;  // updates in a row that found a much stronger pair elsewhere
};

}  // namespace tu
