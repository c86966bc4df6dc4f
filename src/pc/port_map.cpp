/*
 * Searches a small table that the constructor fills once; the first range holding the port wins.
 */
#include "pc/port_map.h"

#include "pc/pic.h"
#include "pc/speaker.h"
#include "pc/uart_registers.h"

namespace pc {

PortMap::PortMap(std::optional<std::uint16_t> uartBase) {
    ranges_[rangeCount_++] = {Pic::commandPort, 2, PortDevice::pic};
    ranges_[rangeCount_++] = {Speaker::channel0Port, 4, PortDevice::speaker};
    ranges_[rangeCount_++] = {Speaker::portB, 1, PortDevice::speaker};
    if (uartBase) ranges_[rangeCount_++] = {*uartBase, uartRegister::count, PortDevice::uart};
}

PortMapping PortMap::decode(std::uint16_t port) const {
    for (std::size_t i = 0; i < rangeCount_; ++i) {
        const Range& r = ranges_[i];
        // Ports below the range fail the same test, as the subtraction wraps: 1Fh - 20h is FFFFh,
        // not under 2.
        const auto offset = static_cast<std::uint16_t>(port - r.first);
        if (offset < r.size) return {r.device, offset};
    }
    return {};
}

}  // namespace pc
