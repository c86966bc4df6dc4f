#include "tu/neighbour_shadow.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {

// Where the neighbour adds half our tone's level or more, our filter's own envelope is given
// no weight at all.
constexpr float fullShadow = 0.5f;

}  // namespace

NeighbourShadow::NeighbourShadow(double samplesPerSecond, const ShadowSettings& settings)
    : ourShare_(static_cast<float>(1 / (settings.ourLevelSeconds * samplesPerSecond))),
      neighbourShare_(static_cast<float>(1 / (settings.neighbourLevelSeconds * samplesPerSecond))),
      contrast_(static_cast<float>(std::pow(10.0, settings.contrastDb / 10))),
      leastCorrelation_(static_cast<float>(settings.leastCorrelation)) {}

void NeighbourShadow::Moments::add(float a, float b, float least) {
    const float share = weights.next(least);
    x += share * (a - x);
    y += share * (b - y);
    xx += share * (a * a - xx);
    yy += share * (b * b - yy);
    xy += share * (a * b - xy);
}

float NeighbourShadow::Moments::correlation() const {
    const float vx = xx - x * x, vy = yy - y * y;
    return vx > 0 && vy > 0 ? (xy - x * y) / std::sqrt(vx * vy) : 0;
}

void NeighbourShadow::watch(Side& side, float watchedPower, float otherPower, float shadowed,
                            bool off) {
    const float amplitude = std::sqrt(std::max(0.0f, watchedPower));
    side.watched.follow(amplitude, neighbourShare_);
    side.otherPower += side.otherWeights.next(neighbourShare_) * (otherPower - side.otherPower);
    // (fmax has no branch, which the keying would make unpredictable)
    side.missing = std::fmax(0.0f, side.watched.level - amplitude);
    if (off) side.evidence.add(side.missing, shadowed, neighbourShare_);
    const float on = side.watched.level;
    const bool watched =
        on * on > contrast_ * side.otherPower && side.evidence.correlation() >= leastCorrelation_;
    side.shadow = watched ? side.missing : 0;
}

float NeighbourShadow::corrected(float shadowed, float clear, float shadow,
                                 const OnLevel& shadowedLevel, const OnLevel& clearLevel) const {
    if (shadow == 0 || clearLevel.level <= 0) return shadowed;
    const float level = shadowedLevel.level > 0 ? shadowedLevel.level : clearLevel.level;
    const float weight = std::min(1.0f, shadow / (fullShadow * level));
    const float implied = level * std::max(0.0f, 1 - clear / clearLevel.level);
    return shadowed + weight * (implied - shadowed);
}

bool NeighbourShadow::keyed(float amplitude, const OnLevel& level, float noisePower) const {
    return amplitude > 0.5f * level.level && level.level * level.level > contrast_ * noisePower;
}

PairEnvelopes NeighbourShadow::pass(PairEnvelopes pair, float belowPower, float abovePower) {
    watch(below_, belowPower, abovePower, pair.low, keyed(pair.high, high_, below_.otherPower));
    watch(above_, abovePower, belowPower, pair.high, keyed(pair.low, low_, above_.otherPower));
    low_.follow(pair.low, ourShare_);
    high_.follow(pair.high, ourShare_);
    return {corrected(pair.low, pair.high, below_.shadow, low_, high_),
            corrected(pair.high, pair.low, above_.shadow, high_, low_)};
}

}  // namespace tu
