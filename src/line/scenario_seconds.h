#pragma once
#include <cstddef>
#include <string_view>

#include "pc/clock.h"

namespace line {

inline constexpr pc::Ticks maxWholeSeconds = 100'000'000;  // keeps every time well inside Ticks
inline constexpr std::size_t maxFractionDigits = 12;       // finer than a tick, so nothing is lost

enum class SecondsProblem { none, malformed, tooPrecise, tooLarge };

struct SecondsReading {
    pc::Ticks ticks = 0;
    SecondsProblem problem = SecondsProblem::none;
};

// A scenario's time, seconds as a decimal ("12", "0.5", "1.000001"), to machine ticks, exactly,
// rounding to the nearest tick; or why it is none.
SecondsReading readSeconds(std::string_view text);

}  // namespace line
