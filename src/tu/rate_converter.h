#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tu/fir_decimator.h"

struct msresamp_rrrf_s;

namespace tu {

// The input's rate brought to the modem's: decimated by a low-pass filter from a whole
// multiple of it (16, 48, 96, 192 kHz: one filter computed only at the samples kept), else
// resampled with liquid-dsp's multi-stage resampler (11.025, 22.05, 44.1, 88.2 kHz). At the
// modem's rate the samples pass as they are.
class RateConverter {
  public:
    // With `dropDelay`, the filter's delay is taken off the front, so that output sample n
    // lies at input time n (a recording); without, the stream keeps it (a live device, whose
    // delay is counted elsewhere).
    RateConverter(int fromRate, int toRate, bool dropDelay);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    bool converts() const { return decimator_ || resampler_; }
    // The output samples that `inputSamples` give in all.
    std::int64_t outputLength(std::int64_t inputSamples) const;
    // Appends the output for the input that follows what came before.
    void push(std::span<const float> input, std::vector<float>& out);

  private:
    int fromRate_, toRate_;
    std::unique_ptr<FirDecimator> decimator_;
    msresamp_rrrf_s* resampler_ = nullptr;
    std::int64_t toSkip_ = 0;
};

}  // namespace tu
