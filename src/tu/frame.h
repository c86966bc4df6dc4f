#pragma once
#include <cstdint>

#include "pc/serial_line.h"

namespace tu {

// A character's frame as the modem sees it: the bits on the line and how long each lasts.
struct Frame {
    double baud = 45.0;
    int dataBits = 5;
    pc::Parity parity = pc::Parity::none;
    int stopHalfBits = 3;

    static Frame from(const pc::LineSettings& settings);

    int parityBits() const { return parity == pc::Parity::none ? 0 : 1; }
    // Bits from the start bit's beginning to the first stop bit's beginning.
    int bitsBeforeStop() const { return 1 + dataBits + parityBits(); }
    double samplesPerBit(double rate) const { return rate / baud; }
    // The rates the modem decodes; others (the BIOS's 9600 baud before a mode is chosen) are
    // left alone.
    bool decodable() const { return baud >= 20.0 && baud <= 300.0; }

    friend bool operator==(const Frame&, const Frame&) = default;
};

// The parity bit a character carries in the frame (false: space).
bool parityBitOf(std::uint8_t character, int dataBits, pc::Parity parity);

}  // namespace tu
