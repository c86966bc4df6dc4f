#include "tu/threshold_corrector.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {
// A sample this many times above its tone's median (8 dB) is a static crash, and one this many
// times below it (9.5 dB) the edge of a fade or a dropout: neither is the tone's level.
constexpr float crashOverMedian = 2.5f;
constexpr float dropUnderMedian = 3.0f;
}  // namespace

float LevelEstimator::Samples::median() const {
    if (count_ == 0) return 0;
    std::array<float, 32> sorted = values_;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
    std::sort(sorted.begin(), end);
    const std::size_t half = count_ / 2;
    return count_ % 2 ? sorted[half] : 0.5f * (sorted[half - 1] + sorted[half]);
}

LevelEstimator::Samples::Moments LevelEstimator::Samples::withoutOutliers() const {
    Moments m;
    const float middle = median();
    const float ceiling = crashOverMedian * middle, floor = middle / dropUnderMedian;
    for (std::size_t i = 0; i < count_; ++i) {
        if (values_[i] > ceiling || values_[i] < floor) continue;
        m.sum += values_[i];
        m.squares += values_[i] * values_[i];
        ++m.count;
    }
    return m;
}

float LevelEstimator::Samples::level() const {
    const Moments m = withoutOutliers();
    return m.count ? m.sum / static_cast<float>(m.count) : 0;
}

float LevelEstimator::Samples::variation(float noisePower) const {
    const Moments m = withoutOutliers();
    if (m.count < 2) return 0;
    const auto n = static_cast<float>(m.count);
    const float mean = m.sum / n;
    const float variance = m.squares / n - mean * mean - noisePower;
    return mean > 0 ? std::sqrt(std::max(0.0f, variance)) / mean : 0;
}

ToneLevels LevelEstimator::levels() const {
    const float mark = marks_.level(), space = spaces_.level();
    return {marks_.count() ? mark : space, spaces_.count() ? space : mark};
}

}  // namespace tu
