#pragma once
// A test's own program on COM1: the 8250's ports, a busy wait of a given machine time, and the
// Murray mode at 45 baud as the terminal program sets it.
#include <cstdint>

#include "pc/machine.h"
#include "pc/uart_registers.h"

namespace testing_support {

inline constexpr std::uint16_t thr = 0x3F8, dlm = 0x3F9, lcr = 0x3FB, mcr = 0x3FC, lsr = 0x3FD,
                               msr = 0x3FE;
inline constexpr pc::Ticks frame45 = pc::ticksPerSecond / 6;  // 7.5 bits at 45 baud

inline void spinFor(pc::Machine& m, pc::Ticks time) {
    m.spin(static_cast<std::uint32_t>(time / (pc::cyclesPerSpinIteration * pc::ticksPerCpuCycle)));
}

inline void programMurray45(pc::Machine& m) {
    m.out(lcr, pc::lcr::dlab);
    m.out(dlm, 0x0A);
    m.out(thr, 0x00);
    m.out(lcr, 0x04);  // 5N1.5
}

}  // namespace testing_support
