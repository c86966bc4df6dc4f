/*
 * Turns the running sums of the bits' samples into mean levels and relative variations, so no
 * sample has to be stored.
 */
#include "tu/threshold_corrector.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {

float variationOf(float sum, float squares, int n, float noisePower) {
    if (n < 2) return 0;
    const float mean = sum / static_cast<float>(n);
    // Noise can exceed the measured variance, hence the floor at 0 below. Samples 3 and 5 without
    // noise have mean 4 and variance 17 - 16 = 1, giving 0.25.
    const float variance = squares / static_cast<float>(n) - mean * mean - noisePower;
    return mean > 0 ? std::sqrt(std::max(0.0f, variance)) / mean : 0;
}

}  // namespace

ToneLevels LevelEstimator::levels() const {
    const float mark = marks_ ? markSum_ / static_cast<float>(marks_) : 0;
    const float space = spaces_ ? spaceSum_ / static_cast<float>(spaces_) : 0;
    // With neither tone seen, both levels are 0.
    return {marks_ ? mark : space, spaces_ ? space : mark};
}

float LevelEstimator::markVariation(float noisePower) const {
    return variationOf(markSum_, markSquares_, marks_, noisePower);
}

float LevelEstimator::spaceVariation(float noisePower) const {
    return variationOf(spaceSum_, spaceSquares_, spaces_, noisePower);
}

}  // namespace tu
