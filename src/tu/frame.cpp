/*
 * Gives the modem its view of the serial line: the frame taken from the line's settings, and the
 * parity bit that goes with a character.
 */
#include "tu/frame.h"

#include <bit>

namespace tu {

Frame Frame::from(const pc::LineSettings& settings) {
    Frame frame;
    frame.baud = static_cast<double>(pc::ticksPerSecond) / static_cast<double>(settings.bitTicks());
    frame.dataBits = settings.wordLength;
    frame.parity = settings.parity;
    frame.stopHalfBits = settings.stopHalfBits;
    return frame;
}

bool parityBitOf(std::uint8_t character, int dataBits, pc::Parity parity) {
    // Bits above the data bits must not count: with 5 of them the mask is 0x1F, so 0xE1 counts as
    // 0x01.
    const unsigned data = character & ((1u << dataBits) - 1);
    const bool odd = std::popcount(data) % 2 == 1;
    switch (parity) {
        case pc::Parity::odd:
            return !odd;
        case pc::Parity::even:
            return odd;
        case pc::Parity::mark:
            return true;
        case pc::Parity::space:
        case pc::Parity::none:
            break;
    }
    return false;
}

}  // namespace tu
