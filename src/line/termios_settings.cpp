#include "line/termios_settings.h"

#include <cstdio>
#include <cstdlib>

namespace line {

namespace {

constexpr pc::Ticks uartClockHz = 115200;  // the UART's 1.8432 MHz over its 16 clocks a bit

constexpr tcflag_t sizeFlags[] = {CS5, CS6, CS7, CS8};

std::int64_t latchOf(const pc::LineSettings& s) {
    return s.divisor == 0 ? 65536 : s.divisor;  // the chip takes 0 as 65536
}

int wordLengthOf(const termios2& t) {
    for (int bits = 5; bits <= 8; ++bits) {
        if ((t.c_cflag & CSIZE) == sizeFlags[bits - 5]) return bits;
    }
    return 8;
}

pc::Parity parityOf(const termios2& t) {
    if (!(t.c_cflag & PARENB)) return pc::Parity::none;
    const bool odd = t.c_cflag & PARODD;
    if (t.c_cflag & CMSPAR) return odd ? pc::Parity::mark : pc::Parity::space;
    return odd ? pc::Parity::odd : pc::Parity::even;
}

// Stop bits in halves, as the UART counts them: CSTOPB is two, or one and a half with 5 bits.
int stopHalfBitsOf(const termios2& t) {
    if (!(t.c_cflag & CSTOPB)) return 2;
    return wordLengthOf(t) == 5 ? 3 : 4;
}

constexpr const char* parityNames[] = {"no", "odd", "even", "mark", "space"};
constexpr const char parityLetters[] = "NOEMS";
constexpr const char* stopBitNames[] = {"", "", "1", "1.5", "2"};

std::string frameText(int wordLength, pc::Parity parity, int stopHalfBits) {
    return std::to_string(wordLength) + parityLetters[static_cast<int>(parity)] +
           stopBitNames[stopHalfBits];
}

}  // namespace

speed_t deviceBaud(const pc::LineSettings& settings) {
    const std::int64_t latch = latchOf(settings);
    return static_cast<speed_t>((uartClockHz + latch / 2) / latch);
}

termios2 termiosFor(const pc::LineSettings& settings) {
    termios2 t{};
    t.c_iflag = INPCK | PARMRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = BOTHER | CREAD | CLOCAL | HUPCL | sizeFlags[settings.wordLength - 5];
    if (settings.stopHalfBits > 2) t.c_cflag |= CSTOPB;
    switch (settings.parity) {
        case pc::Parity::none:
            break;
        case pc::Parity::odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case pc::Parity::even:
            t.c_cflag |= PARENB;
            break;
        case pc::Parity::mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case pc::Parity::space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    // One character at least and no timer: a read of the non-blocking device then answers
    // EAGAIN when there is nothing, and 0 only when the device has hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = t.c_ospeed = deviceBaud(settings);  // CIBAUD left 0: input as output
    return t;
}

std::string describeTermios(const termios2& t) {
    return std::to_string(t.c_ospeed) + " " +
           frameText(wordLengthOf(t), parityOf(t), stopHalfBitsOf(t));
}

std::vector<std::string> termiosDifferences(const pc::LineSettings& asked, const termios2& got) {
    std::vector<std::string> differences;
    const double askedBaud = static_cast<double>(uartClockHz) / static_cast<double>(latchOf(asked));
    const double offBy = (static_cast<double>(got.c_ospeed) - askedBaud) / askedBaud;
    if (std::abs(offBy) > 0.01) {
        char text[96];
        std::snprintf(text, sizeof text, "runs at %u baud, not %.2f (%+.1f %%)", got.c_ospeed,
                      askedBaud, offBy * 100);
        differences.emplace_back(text);
    }
    const int wordLength = wordLengthOf(got);
    if (wordLength != asked.wordLength) {
        differences.push_back("refused " + std::to_string(asked.wordLength) +
                              " data bits: it uses " + std::to_string(wordLength));
    }
    // CSTOPB is the stop bit setting; how many stop bits it makes follows the word length.
    if (((got.c_cflag & CSTOPB) != 0) != (asked.stopHalfBits > 2)) {
        differences.push_back(std::string("refused ") + stopBitNames[asked.stopHalfBits] +
                              " stop bits: it uses " + stopBitNames[stopHalfBitsOf(got)]);
    }
    const pc::Parity parity = parityOf(got);
    if (parity != asked.parity) {
        const std::string instead =
            parity == pc::Parity::none
                ? std::string("none")
                : std::string(parityNames[static_cast<int>(parity)]) + " parity";
        differences.push_back(std::string("refused ") +
                              parityNames[static_cast<int>(asked.parity)] + " parity: it uses " +
                              instead);
    }
    return differences;
}

namespace {

enum class LimitCase : std::uint8_t { fiveDataBits, oneAndAHalfStopBits, rateBelow };

struct DriverLimit {
    std::string_view driver;
    LimitCase when;
    std::int64_t centiBaud;  // rateBelow: the chip's lowest rate
    std::string_view text;
};

// From the Linux drivers: FTDI takes CS5 for smartcard readers but its chips fall back to 8
// bits, and its divisor ends at 183 baud; CP210x and CH340 send two stop bits for CSTOPB
// whatever the word length; CH340 and PL2303 (HX) bottom out just above 45 baud, and neither
// driver reports the rate it rounded to.
constexpr DriverLimit driverLimitTable[] = {
    {"ftdi_sio", LimitCase::fiveDataBits, 0,
     "is an FTDI chip: it sends 8 data bits when asked for 5"},
    {"ftdi_sio", LimitCase::rateBelow, 18300, "is an FTDI chip: it goes no lower than 183 baud"},
    {"cp210x", LimitCase::oneAndAHalfStopBits, 0, "is a CP210x chip: it sends 2 stop bits for 1.5"},
    {"ch341-uart", LimitCase::oneAndAHalfStopBits, 0,
     "is a CH340 chip: it sends 2 stop bits for 1.5"},
    {"ch341-uart", LimitCase::rateBelow, 4578, "is a CH340 chip: it goes no lower than 45.78 baud"},
    {"pl2303", LimitCase::rateBelow, 4587, "is a PL2303 chip: it goes no lower than 45.87 baud"},
};

}  // namespace

std::vector<std::string> driverLimits(std::string_view driver, const pc::LineSettings& asked) {
    const std::int64_t centiBaud = uartClockHz * 100 / latchOf(asked);
    std::vector<std::string> limits;
    for (const auto& limit : driverLimitTable) {
        if (limit.driver != driver) continue;
        const bool applies = limit.when == LimitCase::fiveDataBits ? asked.wordLength == 5
                             : limit.when == LimitCase::oneAndAHalfStopBits
                                 ? asked.stopHalfBits == 3
                                 : centiBaud < limit.centiBaud;
        if (applies) limits.emplace_back(limit.text);
    }
    return limits;
}

std::string driverBreakLimit(std::string_view driver) {
    if (driver != "ch341-uart") return {};
    return "is a CH340 chip: if it is a clone without break control (the kernel log says "
           "\"using simulated break\"), its break lasts 0.2 s whatever the program holds";
}

}  // namespace line
