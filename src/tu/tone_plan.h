#pragma once
#include <algorithm>
#include <array>

namespace tu {

// The tones the terminal unit works with, declared once for the settings, the search for a
// pair and the filters.
// A mark may be set, or found, anywhere in this band of a voice channel.
inline constexpr double lowestMarkHz = 300, highestMarkHz = 3000;
inline constexpr double lowestShiftHz = 50, highestShiftHz = 1000;
inline constexpr double lowestToneHz = 100, highestToneHz = 3600;
// The shifts in use on the air, which a search for the shift tries.
inline constexpr std::array<double, 3> standardShiftsHz{170, 425, 850};
inline constexpr double widestStandardShiftHz = std::ranges::max(standardShiftsHz);

}  // namespace tu
