#pragma once
#include <memory>
#include <vector>

#include "tu/frequency_tracker.h"
#include "tu/tone_correlator.h"

namespace tu {

// What the filters matched to one bit show at one sample: the envelopes of the mark and space
// filters over the bit that ends there, and the mean power of the two reference filters beside
// the pair (one shift below and one above), which hold only noise.
struct ToneSample {
    float mark = 0;
    float space = 0;
    float noise = 0;
};

struct FrontEndSettings {
    double markHz = 2125;
    double shiftHz = 170;  // space = mark + shift; reversed, space = mark − shift
    bool reverse = false;
    bool autoMark = false;  // find the strongest pair, any mark from 300 to 3000 Hz
    bool afc = true;        // follow ± afcRangeHz of drift and offset
    double afcRangeHz = 110;
    int rate = 8000;
};

// The demodulator's filters: the frequency tracker looks at each sample as it arrives, the
// matched filters see it `delay()` samples later, so that they are already on the tones the
// tracker found when a transmission begins.
class ToneFrontEnd {
  public:
    explicit ToneFrontEnd(const FrontEndSettings& settings);

    // The length of a bit, in samples; rebuilds the filters.
    void setBitLength(int samples);
    // Takes one input sample and, once the delay is filled, appends the sample it releases.
    void push(float sample, std::vector<ToneSample>& out);

    int delay() const { return static_cast<int>(delayLine_.size()); }
    double markHz() const;  // as followed
    double spaceHz() const;

  private:
    void retune();

    FrontEndSettings settings_;
    FrequencyTracker tracker_;
    std::vector<float> delayLine_;
    std::size_t delayNext_ = 0;
    std::size_t delayFilled_ = 0;
    int bitLength_ = 0;
    // Lower and upper tone of the pair, and the reference filters below and above it.
    std::unique_ptr<ToneCorrelator> low_, high_, below_, above_;
    double tunedLowHz_ = 0;
    int sinceRetune_ = 0;
};

}  // namespace tu
