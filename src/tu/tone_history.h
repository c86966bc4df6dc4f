#pragma once
#include <cstdint>
#include <vector>

#include "tu/tone_front_end.h"

namespace tu {

// The filters' recent output by absolute sample number, with running sums of the signal and
// noise power, so that the power over any span is two look-ups.
class ToneHistory {
  public:
    void append(const ToneSample& sample);
    std::int64_t begin() const { return base_; }
    std::int64_t end() const { return base_ + static_cast<std::int64_t>(samples_.size()); }
    const ToneSample& at(std::int64_t index) const {
        return samples_[static_cast<std::size_t>(index - base_)];
    }
    // The two tones' envelopes alone, each in a row from begin(): searches read them in runs.
    const float* marks() const { return marks_.data(); }
    const float* spaces() const { return spaces_.data(); }
    // Over [from, to), clamped to what is held: the two tone filters' power, and the noise
    // power that the same two filters would show without a signal, from the quieter of the
    // reference filters.
    double signalPower(std::int64_t from, std::int64_t to) const;
    double noisePower(std::int64_t from, std::int64_t to) const;
    // Over [from, to), clamped: the sums of the two tones' powers, their squares and their
    // product, from which their correlation follows.
    struct ToneMoments {
        double mark = 0, space = 0, markSquared = 0, spaceSquared = 0, product = 0;
    };
    ToneMoments moments(std::int64_t from, std::int64_t to) const;
    // Lets go of everything before `index`.
    void forget(std::int64_t index);
    void clear(std::int64_t restartAt);

  private:
    struct Sums {
        double signal = 0, below = 0, above = 0;
        ToneMoments tones;
    };
    Sums sumsBefore(std::int64_t index) const;  // from the first sample held

    std::int64_t base_ = 0;
    std::vector<ToneSample> samples_;
    std::vector<float> marks_, spaces_;
    std::vector<Sums> sums_;  // sums_[i]: over samples before i
    std::int64_t forgetFrom_ = 0;
};

}  // namespace tu
