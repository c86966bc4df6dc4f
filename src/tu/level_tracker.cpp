#include "tu/level_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tu/frame_fit.h"

namespace tu {

namespace {
// The over's levels follow its characters' over three and a half characters, which steadies
// them against the noise in a weak tone's few bits.
constexpr float steadyCharacters = 3.5f;

float shareAfter(float characters) {
    return 1 - std::exp(-1 / characters);
}

float followed(float over, float own) {
    return over + shareAfter(steadyCharacters) * (own - over);
}
}  // namespace

float LevelTracker::noiseAround(const ToneHistory& history, double start, double bitLength) const {
    // From the reference filters, over the character's bits up to the end of its stop bit.
    const auto from = std::max(history.begin(), static_cast<std::int64_t>(start));
    const auto to =
        std::min(history.end(),
                 static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength));
    if (to <= from) return 0;
    return static_cast<float>(history.noisePower(from, to) /
                              (2.0 * static_cast<double>(to - from)));
}

ToneLevels LevelTracker::around(const ToneHistory& history, double start, double bitLength) const {
    const auto held = [&](double position) {
        return position >= static_cast<double>(history.begin()) &&
               position < static_cast<double>(history.end());
    };
    LevelEstimator estimator;
    const int stopBit = frame_.bitsBeforeStop();
    // The character's own bits are read again below: their tones are kept from the first pass.
    constexpr int keptBits = 16;
    std::array<Tones, keptBits> kept{};
    std::array<bool, keptBits> isKept{};
    for (int bit = -bitsBefore_; bit <= stopBit + bitsAfter_; ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (!held(position)) continue;
        const Tones t = history.tonesAt(position);
        if (bit >= 0 && bit < keptBits) {
            kept[static_cast<std::size_t>(bit)] = t;
            isKept[static_cast<std::size_t>(bit)] = true;
        }
        estimator.add(t.mark, t.space);
    }
    ToneLevels levels = estimator.levels();
    // How the stronger tone varies among the character's own bits, each read as these levels
    // decide it, beyond the noise in a filter.
    LevelEstimator own;
    for (int bit = 0; bit <= stopBit; ++bit) {
        Tones t;
        if (bit < keptBits) {
            if (!isKept[static_cast<std::size_t>(bit)]) continue;
            t = kept[static_cast<std::size_t>(bit)];
        } else {
            const double position = windowEnd(start, bit, bitLength);
            if (!held(position)) continue;
            t = history.tonesAt(position);
        }
        if (correctedMetric(t.mark, t.space, levels) > 0) {
            own.addMark(t.mark);
        } else {
            own.addSpace(t.space);
        }
    }
    const float noise = noiseAround(history, start, bitLength);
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
    over_.mark = followed(over_.mark, levels.mark);
    over_.space = followed(over_.space, levels.space);
    over_.variation += shareAfter(steadyCharacters) * (levels.variation - over_.variation);
}

}  // namespace tu
