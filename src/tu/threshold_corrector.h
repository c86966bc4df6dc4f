#pragma once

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
    void addMark(float mark) {
        markSum_ += mark;
        markSquares_ += mark * mark;
        ++marks_;
    }
    void addSpace(float space) {
        spaceSum_ += space;
        spaceSquares_ += space * space;
        ++spaces_;
    }
    ToneLevels levels() const;
    // The standard deviation of the tone's samples with `noisePower` taken from their variance,
    // over their mean; 0 with fewer than two samples.
    float markVariation(float noisePower) const;
    float spaceVariation(float noisePower) const;

  private:
    float markSum_ = 0, spaceSum_ = 0, markSquares_ = 0, spaceSquares_ = 0;
    int marks_ = 0, spaces_ = 0;
};

}  // namespace tu
