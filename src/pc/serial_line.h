#pragma once
#include <cstdint>
#include <string>

#include "pc/clock.h"

namespace pc {

enum class Parity : std::uint8_t { none, odd, even, mark, space };

// The rate and frame that the UART puts on its line: what a device on the line must speak.
struct LineSettings {
    std::uint32_t divisor = 0;    // 115200 / divisor baud; the chip takes 0 as 65536
    std::uint8_t wordLength = 5;  // data bits, 5 to 8
    Parity parity = Parity::none;
    std::uint8_t stopHalfBits = 2;  // 2, 3 or 4: one, one and a half, two stop bits

    friend bool operator==(const LineSettings&, const LineSettings&) = default;

    // Half bit times of one character: start bit, data, parity, stop bits.
    int frameHalfBits() const;
    Ticks bitTicks() const;
    Ticks frameTicks() const;
};

LineSettings lineSettingsFrom(std::uint16_t divisor, std::uint8_t lineControl);

// "45.00 5N1.5": 115200 / divisor with two decimals, word length, parity, stop bits.
std::string formatLineSettings(const LineSettings& settings);

// What hangs on the machine's COM1: told of everything the UART does on the line. Input from
// the device reaches the UART through its receive and modem-status calls.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    virtual void settingsChanged(Ticks, const LineSettings&) {}
    virtual void transmitStarted(Ticks, std::uint8_t /*character*/, const LineSettings&) {}
    virtual void breakChanged(Ticks, bool /*on*/) {}
    virtual void dtrChanged(Ticks, bool /*on*/) {}
    virtual void rtsChanged(Ticks, bool /*on*/) {}
    // Whether the line's own transmitter has sent everything it was given. A line bound to a
    // real device says no while the device still sends, and the UART's shift register waits.
    virtual bool transmitterIdle(Ticks) { return true; }
};

}  // namespace pc
