#pragma once
#include <cstdint>
#include <numeric>

#include "pc/clock.h"

namespace host {

// Machine ticks and host nanoseconds stand in the ratio 1008 : 25 (40.32 ticks a nanosecond).
// Both conversions split the value by the ratio's denominator first, so no product grows past
// the value itself: they are exact for every duration that Ticks can hold (7.2 years).
inline constexpr std::int64_t nanosecondsPerStep =
    1'000'000'000 / std::gcd(pc::ticksPerSecond, std::int64_t{1'000'000'000});
inline constexpr pc::Ticks ticksPerStep =
    pc::ticksPerSecond / std::gcd(pc::ticksPerSecond, std::int64_t{1'000'000'000});
static_assert(nanosecondsPerStep == 25 && ticksPerStep == 1008);

// The ticks of `ns` nanoseconds (not negative), rounded down.
constexpr pc::Ticks ticksOfNanoseconds(std::int64_t ns) {
    return ns / nanosecondsPerStep * ticksPerStep +
           ns % nanosecondsPerStep * ticksPerStep / nanosecondsPerStep;
}

// The nanoseconds of `ticks` (not negative), rounded up: a wait of that long is never short.
constexpr std::int64_t nanosecondsOfTicks(pc::Ticks ticks) {
    return ticks / ticksPerStep * nanosecondsPerStep +
           (ticks % ticksPerStep * nanosecondsPerStep + ticksPerStep - 1) / ticksPerStep;
}

static_assert(ticksOfNanoseconds(1'000'000'000) == pc::ticksPerSecond);
static_assert(nanosecondsOfTicks(pc::ticksPerSecond) == 1'000'000'000);
static_assert(nanosecondsOfTicks(1) == 1 && ticksOfNanoseconds(1) == 40);

}  // namespace host
