#include "tu/neighbour_shadow.h"

#include <cmath>

namespace tu {

NeighbourShadow::NeighbourShadow(double samplesPerSecond, const ShadowSettings& settings)
    : ourShare_(static_cast<float>(1 / (settings.ourLevelSeconds * samplesPerSecond))),
      neighbourShare_(static_cast<float>(1 / (settings.neighbourLevelSeconds * samplesPerSecond))),
      contrast_(static_cast<float>(std::pow(10.0, settings.contrastDb / 10))),
      leastCorrelation_(static_cast<float>(settings.leastCorrelation)) {}

}  // namespace tu
