#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pc {

// What answers at an I/O port.
enum class PortDevice : std::uint8_t { none, pic, speaker, uart };

struct PortMapping {
    PortDevice device = PortDevice::none;
    std::uint16_t offset = 0;  // from the first port of the device's range
    friend bool operator==(const PortMapping&, const PortMapping&) = default;
};

// The board's I/O decode: the 8259 at 20h-21h, the 8253 timer at 40h-43h and port B of the
// 8255 at 61h (both the speaker's), the UART's eight registers at its base when it is fitted.
// Nothing answers anywhere else: such a read gives FFh, a write goes nowhere.
class PortMap {
  public:
    explicit PortMap(std::optional<std::uint16_t> uartBase);

    PortMapping decode(std::uint16_t port) const;

  private:
    struct Range {
        std::uint16_t first;
        std::uint16_t size;
        PortDevice device;
    };

    std::array<Range, 4> ranges_{};
    std::size_t rangeCount_ = 0;
};

}  // namespace pc
