#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tu/tone_front_end.h"

namespace tu {

// The two tones' envelopes at one position.
struct Tones {
    float mark = 0;
    float space = 0;
};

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
    // The two tones' envelopes `fraction` of the way from sample `whole` to the next, by straight
    // interpolation (timings are finer than the samples), clamped to what is held. Searches
    // read runs of these, a whole sample apart with the same fraction.
    Tones tonesAt(std::int64_t whole, float fraction) const {
        const std::int64_t index = std::clamp(whole, begin(), end() - 1);
        const auto i = static_cast<std::size_t>(index - base_);
        Tones t{marks_[i], spaces_[i]};
        if (index + 1 < end()) {
            t.mark += fraction * (marks_[i + 1] - t.mark);
            t.space += fraction * (spaces_[i + 1] - t.space);
        }
        return t;
    }
    // tonesAt(first + k, fraction) for k in [0, count), into `marks` and `spaces`: where all of
    // them lie inside what is held, without the clamp and the test at each, so that the loop
    // vectorises.
    void tonesRun(std::int64_t first, float fraction, std::size_t count, float* marks,
                  float* spaces) const {
        if (first < begin() || first + static_cast<std::int64_t>(count) >= end()) {
            for (std::size_t k = 0; k < count; ++k) {
                const Tones t = tonesAt(first + static_cast<std::int64_t>(k), fraction);
                marks[k] = t.mark;
                spaces[k] = t.space;
            }
            return;
        }
        const float* heldMarks = marks_.data() + (first - base_);
        const float* heldSpaces = spaces_.data() + (first - base_);
        for (std::size_t k = 0; k < count; ++k) {
            marks[k] = heldMarks[k] + fraction * (heldMarks[k + 1] - heldMarks[k]);
            spaces[k] = heldSpaces[k] + fraction * (heldSpaces[k + 1] - heldSpaces[k]);
        }
    }
    Tones tonesAt(double position) const;
    // Over [from, to), clamped to what is held: the two tone filters' power, and the noise
    // power that the same two filters would show without a signal, from the quieter of the
    // reference filters. (Here, where the scans that ask at every sample can have them inline.)
    double signalPower(std::int64_t from, std::int64_t to) const {
        return sumsBefore(to).signal - sumsBefore(from).signal;
    }
    double noisePower(std::int64_t from, std::int64_t to) const {
        // Both sides, unless one stands well above the other: then the quieter, so that a
        // carrier or a neighbour on one side does not raise the floor.
        const Sums a = sumsBefore(from), b = sumsBefore(to);
        const double below = b.below - a.below, above = b.above - a.above;
        const double quieter = std::min(below, above), louder = std::max(below, above);
        return louder > oneSided * quieter ? 2 * quieter : below + above;
    }
    // Over [from, to), clamped: both reference filters' power, which noisePower() never exceeds.
    double bothReferencesPower(std::int64_t from, std::int64_t to) const {
        const Sums &a = sumsBefore(from), &b = sumsBefore(to);
        return (b.below - a.below) + (b.above - a.above);
    }
    // Over [from, to), clamped: the sums of the two tones' envelopes, their squares and their
    // product, from which their correlation follows. (Envelopes rather than powers, so that a
    // static crash in both filters weighs as a few samples among many, not as the whole span.)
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
    // From the first sample held.
    Sums sumsBefore(std::int64_t index) const {
        if (sums_.empty()) return {};
        const std::int64_t i =
            std::clamp(index - base_, std::int64_t{0}, static_cast<std::int64_t>(samples_.size()));
        return sums_[static_cast<std::size_t>(i)];
    }
    // How many times the other's power one reference filter must hold to be taken as captured.
    static constexpr double oneSided = 3.0;

    std::int64_t base_ = 0;
    std::vector<ToneSample> samples_;
    std::vector<float> marks_, spaces_;
    std::vector<Sums> sums_;  // sums_[i]: over samples before i
    std::int64_t forgetFrom_ = 0;
};

}  // namespace tu
