#pragma once
#include <cstdint>

namespace pc {

// Machine time in ticks of 1/40.32 GHz: the least common multiple of the PC's oscillators
// (14.31818 MHz crystal, its CPU and timer divisions, the UART's 1.8432 MHz), so every clock
// of the machine is a whole number of ticks and timing is exact integer arithmetic.
using Ticks = std::int64_t;

inline constexpr Ticks ticksPerSecond = 40'320'000'000;
inline constexpr Ticks ticksPerCpuCycle = 8448;     // 4.7727 MHz, crystal / 3
inline constexpr Ticks ticksPerTimerClock = 33792;  // 1.193182 MHz, crystal / 12
inline constexpr Ticks ticksPerUartClock = 21875;   // 1.8432 MHz
inline constexpr Ticks ticksPerMicrosecond = ticksPerSecond / 1'000'000;
inline constexpr Ticks never = INT64_MAX;

static_assert(ticksPerTimerClock * 4 == ticksPerCpuCycle * 16);

// Clock cycles of one iteration of a counted busy loop (LOOP on an 8088).
inline constexpr Ticks cyclesPerSpinIteration = 17;

}  // namespace pc
