#pragma once

namespace tu {

// The level at which each tone arrives while it is keyed, as the matched filters' envelopes
// show it.
struct ToneLevels {
    float mark = 0;
    float space = 0;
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
            markSum_ += mark;
            ++marks_;
        } else {
            spaceSum_ += space;
            ++spaces_;
        }
    }
    ToneLevels levels() const;

  private:
    float markSum_ = 0, spaceSum_ = 0;
    int marks_ = 0, spaces_ = 0;
};

}  // namespace tu
