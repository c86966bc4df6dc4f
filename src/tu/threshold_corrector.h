#pragma once
#include <array>
#include <cstddef>

namespace tu {

// The level at which each tone arrives while it is keyed, as the matched filters' envelopes
// show it.
struct ToneLevels {
    float mark = 0;
    float space = 0;
    // How much the stronger tone varies among a character's own bits, beyond what noise
    // explains, over its level: small where the fading is slow against a character, large in
    // flutter, where the levels change from bit to bit and no estimate of them holds.
    float variation = 0;
    float noise = 0;  // the power of noise alone in one filter around the character
};

// Automatic threshold correction: the decision compares the likelihoods of "mark keyed" and
// "space keyed" with the tones' levels, (Lm·m − Lm²/2) − (Ls·s − Ls²/2). With equal levels it
// is the plain comparison m > s; when selective fading takes one tone down, the threshold
// moves to half of the other tone's level instead of deciding on noise. Positive for mark.
inline float correctedMetric(float mark, float space, ToneLevels levels) {
    return levels.mark * (mark - 0.5f * levels.mark) - levels.space * (space - 0.5f * levels.space);
}

// Estimates the levels from bits around the one to decide: each bit's stronger filter is a
// sample of its tone's level. A tone not seen among them is taken to be as strong as the other.
// A sample far from its tone's median (a static crash, the edge of a fade) is left out: one in a
// bit or two moves neither the level nor the variation.
class LevelEstimator {
  public:
    void add(float mark, float space) {
        if (mark > space) {
            addMark(mark);
        } else {
            addSpace(space);
        }
    }
    // A bit already known to hold the one tone or the other.
    void addMark(float mark) { marks_.add(mark); }
    void addSpace(float space) { spaces_.add(space); }
    ToneLevels levels() const;
    // The standard deviation of the tone's samples with `noisePower` taken from their variance,
    // over their mean; 0 with fewer than two samples.
    float markVariation(float noisePower) const { return marks_.variation(noisePower); }
    float spaceVariation(float noisePower) const { return spaces_.variation(noisePower); }

  private:
    class Samples {
      public:
        void add(float value) {
            if (count_ < values_.size()) values_[count_++] = value;
        }
        std::size_t count() const { return count_; }
        float level() const;
        float variation(float noisePower) const;

      private:
        struct Moments {
            float sum = 0, squares = 0;
            int count = 0;
        };
        float median() const;
        // Of the samples with those far from the median left out.
        Moments withoutOutliers() const;

        std::array<float, 32> values_{};  // more bits than any frame's span holds
        std::size_t count_ = 0;
    };
    Samples marks_, spaces_;
};

}  // namespace tu
