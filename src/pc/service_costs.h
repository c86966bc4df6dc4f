#pragma once
#include "pc/clock.h"

namespace pc {

// What the program's instructions and service calls cost, in processor clock cycles.
inline constexpr Ticks portAccessCycles = 12;        // IN or OUT
inline constexpr Ticks flagInstructionCycles = 2;    // CLI or STI
inline constexpr Ticks serviceCallCycles = 250;      // INT 10h or INT 21h, to its return
inline constexpr Ticks characterOutputCycles = 120;  // each character DOS writes
inline constexpr Ticks interruptEntryCycles = 71;    // taking an interrupt
inline constexpr Ticks interruptReturnCycles = 44;   // IRET

constexpr Ticks cycles(Ticks n) {
    return n * ticksPerCpuCycle;
}

}  // namespace pc
