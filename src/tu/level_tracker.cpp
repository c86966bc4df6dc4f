#include "tu/level_tracker.h"

#include <algorithm>

#include "tu/frame_fit.h"

namespace tu {

namespace {
// The weight of each character in the over's levels.
constexpr float averaging = 0.25f;
}  // namespace

ToneLevels LevelTracker::around(const ToneHistory& history, double start, double bitLength) const {
    const auto held = [&](double position) {
        return position >= static_cast<double>(history.begin()) &&
               position < static_cast<double>(history.end());
    };
    LevelEstimator estimator;
    const int stopBit = frame_.bitsBeforeStop();
    for (int bit = -bitsBefore_; bit <= stopBit + bitsAfter_; ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (!held(position)) continue;
        const Tones t = history.tonesAt(position);
        estimator.add(t.mark, t.space);
    }
    ToneLevels levels = estimator.levels();
    // How the stronger tone varies among the character's own bits, each read as these levels
    // decide it, beyond the noise in a filter.
    LevelEstimator own;
    for (int bit = 0; bit <= stopBit; ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (!held(position)) continue;
        const Tones t = history.tonesAt(position);
        if (correctedMetric(t.mark, t.space, levels) > 0) {
            own.addMark(t.mark);
        } else {
            own.addSpace(t.space);
        }
    }
    const auto from = std::max(history.begin(), static_cast<std::int64_t>(start));
    const auto to =
        std::min(history.end(), static_cast<std::int64_t>(start + (stopBit + 1) * bitLength));
    const auto noise = to > from ? static_cast<float>(history.noisePower(from, to) /
                                                      (2.0 * static_cast<double>(to - from)))
                                 : 0.0f;
    levels.noise = noise;
    levels.variation =
        levels.mark >= levels.space ? own.markVariation(noise) : own.spaceVariation(noise);
    return levels;
}

ToneLevels LevelTracker::blended(ToneLevels own, float overShare) const {
    if (known_) {
        own.mark += overShare * (over_.mark - own.mark);
        own.space += overShare * (over_.space - own.space);
    }
    return own;
}

void LevelTracker::follow(const ToneLevels& levels) {
    if (!known_) {
        over_ = levels;
        known_ = true;
        return;
    }
    over_.mark += averaging * (levels.mark - over_.mark);
    over_.space += averaging * (levels.space - over_.space);
    over_.variation += averaging * (levels.variation - over_.variation);
}

}  // namespace tu
