/*
 * Works out the timing of a serial character from the UART's divisor and line control byte, and
 * puts the settings into text. Lengths are counted in half bits, so that one and a half stop bits
 * stays a whole number.
 */
#include "pc/serial_line.h"

#include <cinttypes>
#include <cstdio>

#include "pc/uart_registers.h"

namespace pc {

int LineSettings::frameHalfBits() const {
    const int parityBits = parity == Parity::none ? 0 : 1;
    // Eight data bits, no parity and one stop bit give 2 * 9 + 2 = 20 half bits.
    return 2 * (1 + wordLength + parityBits) + stopHalfBits;
}

Ticks LineSettings::bitTicks() const {
    const Ticks latch = divisor == 0 ? 65536 : divisor;
    return latch * 16 * ticksPerUartClock;  // the chip's clock runs at 16 times the bit rate
}

Ticks LineSettings::frameTicks() const {
    return bitTicks() * frameHalfBits() / 2;
}

LineSettings lineSettingsFrom(std::uint16_t divisor, std::uint8_t lineControl) {
    LineSettings s;
    s.divisor = divisor;
    s.wordLength = static_cast<std::uint8_t>(5 + (lineControl & lcr::wordLength));
    if (lineControl & lcr::stopBits) {
        // The same control bit means one and a half stop bits for five-bit words, two for longer
        // ones.
        s.stopHalfBits = s.wordLength == 5 ? 3 : 4;
    } else {
        s.stopHalfBits = 2;
    }
    const bool even = lineControl & lcr::evenParity;
    if (!(lineControl & lcr::parityEnable)) {
        s.parity = Parity::none;
    } else if (lineControl & lcr::stickParity) {
        s.parity = even ? Parity::space : Parity::mark;
    } else {
        s.parity = even ? Parity::even : Parity::odd;
    }
    return s;
}

std::string formatLineSettings(const pc::LineSettings& s) {
    const std::int64_t latch = s.divisor == 0 ? 65536 : s.divisor;
    // Adding half the divisor rounds to the nearest hundredth: 1047 gives 11003, printed as
    // 110.03, where plain division would give 110.02.
    const std::int64_t centiBaud = (11'520'000 + latch / 2) / latch;
    // Indexed by the Parity value, so the letters must keep the enum's order; stopBits is indexed
    // by the half-bit count.
    static constexpr char parityLetters[] = {'N', 'O', 'E', 'M', 'S'};
    static constexpr const char* stopBits[] = {"", "", "1", "1.5", "2"};
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64 " %d%c%s", centiBaud / 100,
                  centiBaud % 100, s.wordLength, parityLetters[static_cast<int>(s.parity)],
                  stopBits[s.stopHalfBits]);
    return text;
}

}  // namespace pc
