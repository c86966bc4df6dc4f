#pragma once
// The kernel's termios2 (for BOTHER rates); this header and <termios.h> exclude each other.
#include <asm/termbits.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc/serial_line.h"

namespace line {

// The whole baud nearest to the UART's rate 115200 / divisor (the kernel takes whole bauds).
speed_t deviceBaud(const pc::LineSettings& settings);

// The device settings for the UART's rate and frame: raw input and output; framing and parity
// errors and breaks marked in the input (INPCK, PARMRK), nothing ignored or stripped; receiver
// on, modem lines not waited for (CLOCAL); DTR and RTS dropped at the last close (HUPCL), so
// even a killed program leaves the transmitter unkeyed; the rate as BOTHER.
termios2 termiosFor(const pc::LineSettings& settings);

// The rate and frame a device's termios2 gives, written as the UART's are: "45 5N1.5". CSTOPB
// is 1.5 stop bits with 5 data bits, as on the 8250 family.
std::string describeTermios(const termios2& settings);

// What a device does otherwise than asked, read back after setting it: a rate more than 1 % off,
// another word length, stop bits or parity; each a clause that says what it does instead.
std::vector<std::string> termiosDifferences(const pc::LineSettings& asked, const termios2& got);

// What a driver is known to do otherwise than asked where reading the settings back does not
// show it (the chip's limits behind a driver that accepts the setting): each a clause for the
// device's name ("is an FTDI chip: ..."). `driver` as sysfs names it ("ftdi_sio").
std::vector<std::string> driverLimits(std::string_view driver, const pc::LineSettings& asked);

// The same for the break, said when the program first sets it; empty when nothing is known.
std::string driverBreakLimit(std::string_view driver);

}  // namespace line
