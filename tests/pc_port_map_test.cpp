// The board's I/O decode: which device answers at each port, and at what offset, at the edges
// of every range, with the UART fitted at either base and without it.
#include "pc/port_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using pc::PortDevice;
using pc::PortMap;
using pc::PortMapping;

// One port and the device and offset expected there.
struct DecodeCase {
    std::uint16_t port;
    PortMapping mapping;
};

// The default mapping means that no device answers; its offset is compared as well.
constexpr PortMapping nothing{};

// The fixed ranges, the same whatever the UART.
const std::vector<DecodeCase> boardPorts = {
    {0x0000, nothing},
    {0x001F, nothing},
    {0x0020, {PortDevice::pic, 0}},
    {0x0021, {PortDevice::pic, 1}},
    {0x0022, nothing},
    {0x003F, nothing},
    {0x0040, {PortDevice::speaker, 0}},
    {0x0042, {PortDevice::speaker, 2}},
    {0x0043, {PortDevice::speaker, 3}},
    {0x0044, nothing},
    {0x0060, nothing},
    {0x0061, {PortDevice::speaker, 0}},
    {0x0062, nothing},
    {0xFFFF, nothing},
};

// Device and offset are compared separately, so a failure shows which of them is wrong, and the
// trace adds the port in hex.
void expectDecodes(const PortMap& map, const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.port);
        const PortMapping got = map.decode(c.port);
        EXPECT_EQ(got.device, c.mapping.device);
        EXPECT_EQ(got.offset, c.mapping.offset);
    }
}

TEST(PortMap, UartAnswersAtItsEightPortsFromItsBase) {
    // The fixed ports are checked again for each base, since fitting the UART must not disturb
    // them.
    for (const std::uint16_t base : {0x3F8, 0x2F8}) {
        SCOPED_TRACE(testing::Message() << std::hex << base);
        const PortMap map(base);
        expectDecodes(map, boardPorts);
        // For base 3F8h the cases are 3F7h, 3F8h, 3FDh, 3FFh and 400h: both ends of the range and
        // the ports just outside. The casts are needed because base + 5 is an int, which braces
        // would not narrow.
        expectDecodes(map, {
                               {static_cast<std::uint16_t>(base - 1), nothing},
                               {base, {PortDevice::uart, 0}},
                               {static_cast<std::uint16_t>(base + 5), {PortDevice::uart, 5}},
                               {static_cast<std::uint16_t>(base + 7), {PortDevice::uart, 7}},
                               {static_cast<std::uint16_t>(base + 8), nothing},
                           });
    }
}

TEST(PortMap, WithoutTheUartItsPortsAreUnmapped) {
    const PortMap map(std::nullopt);
    expectDecodes(map, boardPorts);
    // These are the ports a UART at 3F8h would occupy; 400h is the exclusive end.
    for (std::uint16_t port = 0x3F8; port < 0x400; ++port)
        EXPECT_EQ(map.decode(port), nothing) << std::hex << port;
}

}  // namespace
