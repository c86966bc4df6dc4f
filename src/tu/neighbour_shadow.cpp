/*
 * Turns the settings into the constants step works with: the contrast as a ratio of powers (10 dB
 * gives 10), the times as least weights of running means.
 */
#include "tu/neighbour_shadow.h"

#include <cmath>

namespace tu {

NeighbourShadow::NeighbourShadow(double samplesPerSecond, const ShadowSettings& settings)
    : contrast_(static_cast<float>(std::pow(10.0, settings.contrastDb / 10))),
      leastCorrelation_(static_cast<float>(settings.leastCorrelation)) {
    // At 8000 samples per second, 0.3 s gives a weight of 1/2400.
    const auto ourShare = static_cast<float>(1 / (settings.ourLevelSeconds * samplesPerSecond));
    const auto neighbourShare =
        static_cast<float>(1 / (settings.neighbourLevelSeconds * samplesPerSecond));
    levelShares_ = Float4{neighbourShare, neighbourShare, ourShare, ourShare};
    neighbourShares_ = Float4{neighbourShare, neighbourShare, neighbourShare, neighbourShare};
}

}  // namespace tu
