#include "tu/rate_estimator.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {
// The sender rates found on the air in each mode.
struct RateRange {
    double nominal, lowest, highest;
};
constexpr RateRange rateRanges[] = {{45.45, 44.5, 47.5}, {74.2, 73.0, 76.0}, {110.0, 106.0, 114.0}};
// Any other rate: a band this share either side of it.
constexpr double otherRateBand = 0.02;
constexpr double scaleStep = 0.005;
// The weight of each character in the average fit of each length.
constexpr double averaging = 0.02;
// Clean characters of an over after which only the lengths this many steps either side of the
// one chosen are tried.
constexpr int settledAfter = 20;
constexpr std::size_t settledReach = 3;
}  // namespace

void RateEstimator::setFrame(const Frame& frame) {
    // Bit lengths from the fastest sender's to the slowest's, the programmed one among them.
    double lowest = frame.baud * (1 - otherRateBand), highest = frame.baud * (1 + otherRateBand);
    for (const RateRange& r : rateRanges) {
        if (std::abs(frame.baud / r.nominal - 1) < 0.06) {
            lowest = std::min(r.lowest, frame.baud);
            highest = std::max(r.highest, frame.baud);
        }
    }
    const int below = static_cast<int>(std::ceil((1 - frame.baud / highest) / scaleStep - 1e-9));
    const int above = static_cast<int>(std::ceil((frame.baud / lowest - 1) / scaleStep - 1e-9));
    scales_.clear();
    for (int i = -below; i <= above; ++i)
        scales_.push_back(1 + i * scaleStep);
    unitScale_ = static_cast<std::size_t>(below);
    averageFit_.assign(scales_.size(), 0);
    forget();
}

void RateEstimator::forget() {
    fitted_ = 0;
    std::fill(averageFit_.begin(), averageFit_.end(), 0);
    chosen_ = unitScale_;
}

Fit RateEstimator::fit(const std::function<Fit(double scale)>& fitUnder, double& scale) {
    std::size_t first = 0, last = scales_.size() - 1;
    if (fitted_ >= settledAfter) {
        first = chosen_ - std::min(chosen_, settledReach);
        last = std::min(last, chosen_ + settledReach);
    }
    std::vector<Fit> fits(scales_.size());
    double top = 0;
    for (std::size_t i = first; i <= last; ++i) {
        fits[i] = fitUnder(scales_[i]);
        top = std::max(top, fits[i].score);
    }
    pendingFit_ = averageFit_;
    if (top > 0) {
        // A plain mean over the first characters, then a running average.
        const double weight = std::max(averaging, 1.0 / static_cast<double>(fitted_ + 1));
        std::size_t chosen = first;
        for (std::size_t i = first; i <= last; ++i) {
            pendingFit_[i] = averageFit_[i] + weight * (fits[i].score - averageFit_[i]);
            if (pendingFit_[i] > pendingFit_[chosen]) chosen = i;
        }
        chosen_ = chosen;
    }
    scale = scales_[chosen_];
    return fits[chosen_];
}

void RateEstimator::learn() {
    if (pendingFit_.empty()) return;
    averageFit_ = pendingFit_;
    ++fitted_;
}

}  // namespace tu
