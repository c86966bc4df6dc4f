#pragma once
#include <cstdint>

#include "comport/receive_ring.h"
#include "pc/machine.h"

namespace comport {

// The serial adapter as the program knows it: its port base, read once at start-up, and the
// ring that its receive interrupt fills.
struct Adapter {
    explicit Adapter(pc::Machine& machine) : pc(machine) {}
    pc::Machine& pc;
    std::uint16_t portBase = 0;
    ReceiveRing ring;
    pc::FarPointer previousReceiveVector{};  // what vector 0Ch held before our handler
};

}  // namespace comport
