// The device settings derived from the UART's divisor and line control, and what a device that
// takes other settings is told it does.
#include "line/termios_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Covers each c_cflag bit that shapes the frame. CSIZE is a field of two bits and not a single
// flag, so a test must compare or clear it whole; CMSPAR turns odd and even parity into mark and
// space.
constexpr tcflag_t frameFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

struct FrameCase {
    std::uint16_t divisor;
    std::uint8_t lineControl;
    // The divisor divides 115200, and the result is rounded to a whole baud: 115200 / 7 = 16457.14
    // gives 16457, and divisor 0, counted as 65536, gives 1.76 and so 2.
    speed_t baud;
    tcflag_t frame;  // CSIZE, CSTOPB and the parity flags
    const char* described;
};

// The program's three modes first; then each word length, stop bit and parity setting; then
// rates at the ends of the divisor's range (0 is 65536) and one that rounds down.
const FrameCase frameCases[] = {
    {2560, 0x04, 45, CS5 | CSTOPB, "45 5N1.5"},
    {1556, 0x04, 74, CS5 | CSTOPB, "74 5N1.5"},
    {1047, 0x3E, 110, CS7 | CSTOPB | PARENB | CMSPAR, "110 7S2"},
    {12, 0x03, 9600, CS8, "9600 8N1"},
    {12, 0x01, 9600, CS6, "9600 6N1"},
    {12, 0x05, 9600, CS6 | CSTOPB, "9600 6N2"},
    {12, 0x0A, 9600, CS7 | PARENB | PARODD, "9600 7O1"},
    {12, 0x1B, 9600, CS8 | PARENB, "9600 8E1"},
    {12, 0x2B, 9600, CS8 | PARENB | PARODD | CMSPAR, "9600 8M1"},
    {12, 0x3B, 9600, CS8 | PARENB | CMSPAR, "9600 8S1"},
    {12, 0x43, 9600, CS8, "9600 8N1"},  // the break bit is no part of the frame
    {1, 0x03, 115200, CS8, "115200 8N1"},
    {0, 0x00, 2, CS5, "2 5N1"},
    {7, 0x03, 16457, CS8, "16457 8N1"},
};

TEST(TermiosForLineSettings, RateAndFrameFollowTheDivisorAndLineControl) {
    for (const auto& c : frameCases) {
        SCOPED_TRACE(c.described);
        // The low two bits of the line control are the word length less 5, bit 2 asks for the
        // longer stop, bit 3 turns parity on, bit 4 makes it even and bit 5 makes it stick. So
        // 0x3E is 7 bits, 2 stop bits and parity stuck at 0, which is space.
        const termios2 t = line::termiosFor(pc::lineSettingsFrom(c.divisor, c.lineControl));
        // BOTHER makes the kernel read the rate as a plain number from c_ospeed. Rates such as 45
        // and 74 have no B constant, so they can be asked for in no other way.
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
        EXPECT_EQ(t.c_cflag & CIBAUD, 0u) << "input at the output's rate";
        EXPECT_EQ(t.c_ospeed, c.baud);
        EXPECT_EQ(t.c_ispeed, c.baud);
        EXPECT_EQ(t.c_cflag & frameFlags, c.frame);
        // The text is made from the termios alone. CSTOPB reads as 1.5 stop bits beside CS5 and as
        // 2 beside the longer words, as the rows for 0x04 and 0x05 show.
        EXPECT_EQ(line::describeTermios(t), c.described);
    }
}

TEST(TermiosForLineSettings, RawWithErrorsMarkedAndTheLinesDroppedOnClose) {
    const termios2 t = line::termiosFor(pc::lineSettingsFrom(2560, 0x04));
    // With PARMRK set and IGNPAR clear, a byte with a parity or framing error arrives behind the
    // prefix 0xFF 0x00, and a break arrives as 0xFF 0x00 0x00. The whole of c_iflag is compared,
    // so one extra flag fails the test.
    EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(INPCK | PARMRK))
        << "no IGNPAR, IGNBRK, BRKINT, ISTRIP, IXON, ICRNL: every byte and error comes through";
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    // CLOCAL keeps the device usable when no carrier is present, and HUPCL lowers DTR and RTS at
    // the last close, which also lets go of a transmitter keyed by RTS.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL), static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "RTS is the transmitter's key, not flow control";
    // A blocking read returns as soon as one byte is there, with no timer running.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

struct DifferenceCase {
    const char* what;
    std::uint16_t divisor;
    std::uint8_t lineControl;
    // What the device is taken to report on being read back, against the divisor and line control
    // it was asked for.
    speed_t gotBaud;
    tcflag_t gotFrame;
    // Compared element by element, so the order counts: rate, data bits, stop bits, parity.
    Texts said;
};

const DifferenceCase differenceCases[] = {
    {"as asked", 2560, 0x04, 45, CS5 | CSTOPB, {}},
    {"74.04 baud as 74", 1556, 0x04, 74, CS5 | CSTOPB, {}},
    {"rate rounded", 2560, 0x04, 46, CS5 | CSTOPB, {"runs at 46 baud, not 45.00 (+2.2 %)"}},
    {"5 bits refused", 2560, 0x04, 45, CS8 | CSTOPB, {"refused 5 data bits: it uses 8"}},
    {"1.5 stop bits refused", 2560, 0x04, 45, CS5, {"refused 1.5 stop bits: it uses 1"}},
    {"space parity refused",
     1047,
     0x3E,
     110,
     CS7 | CSTOPB | PARENB,
     {"refused space parity: it uses even parity"}},
    {"mark for space",
     1047,
     0x3E,
     110,
     CS7 | CSTOPB | PARENB | PARODD | CMSPAR,
     {"refused space parity: it uses mark parity"}},
    {"parity added",
     2560,
     0x04,
     45,
     CS5 | CSTOPB | PARENB,
     {"refused no parity: it uses even parity"}},
    {"a pseudo-terminal's 8 bits without parity",
     1047,
     0x3E,
     110,
     CS8 | CSTOPB,
     {"refused 7 data bits: it uses 8", "refused space parity: it uses none"}},
    {"everything",
     1556,
     0x04,
     9600,
     CS8,
     {"runs at 9600 baud, not 74.04 (+12866.7 %)", "refused 5 data bits: it uses 8",
      "refused 1.5 stop bits: it uses 1"}},
};

TEST(TermiosDifferences, EachRefusalIsSaidWithWhatTheDeviceDoesInstead) {
    for (auto c : differenceCases) {
        SCOPED_TRACE(c.what);
        // Starts from exactly what was asked and changes the output rate and the frame alone.
        // c_ispeed keeps the asked rate, so a rate message can come only from c_ospeed.
        termios2 got = line::termiosFor(pc::lineSettingsFrom(c.divisor, c.lineControl));
        // The old frame has to be cleared first: CS5 is zero, so merely OR-ing it over CS7 would
        // leave 7 data bits.
        got.c_cflag = (got.c_cflag & ~frameFlags) | c.gotFrame;
        got.c_ospeed = c.gotBaud;
        EXPECT_EQ(line::termiosDifferences(pc::lineSettingsFrom(c.divisor, c.lineControl), got),
                  c.said);
    }
}

TEST(TermiosDifferences, RateWithinOnePercentIsNoDifference) {
    const pc::LineSettings asked = pc::lineSettingsFrom(1047, 0x3E);  // 110.03 baud
    termios2 got = line::termiosFor(asked);
    got.c_ospeed = 111;  // +0.88 %
    EXPECT_EQ(line::termiosDifferences(asked, got), Texts{});
    got.c_ospeed = 108;  // -1.85 %
    EXPECT_EQ(line::termiosDifferences(asked, got), Texts{"runs at 108 baud, not 110.03 (-1.8 %)"});
}

// Limits that reading the settings back does not show, by driver and by the program's modes.
TEST(DriverLimits, KnownChipLimitsAreSaidForTheModesTheyHurt) {
    const pc::LineSettings murray45 = pc::lineSettingsFrom(2560, 0x04);
    const pc::LineSettings murray74 = pc::lineSettingsFrom(1556, 0x04);
    const pc::LineSettings ascii110 = pc::lineSettingsFrom(1047, 0x3E);
    const struct {
        // The driver's name picks the limits and the settings decide which of them matter. At 110
        // 7S2 the ftdi_sio row loses its message about 5 data bits but keeps the one about the
        // rate; for ch341-uart, 45 baud lies below 45.78 and is named, while 74 is not.
        const char* driver;
        pc::LineSettings settings;
        Texts said;
    } cases[] = {
        {"port", murray45, {}},  // the 8250 family does all three
        {"port", ascii110, {}},
        {"ftdi_sio",
         murray45,
         {"is an FTDI chip: it sends 8 data bits when asked for 5",
          "is an FTDI chip: it goes no lower than 183 baud"}},
        {"ftdi_sio", ascii110, {"is an FTDI chip: it goes no lower than 183 baud"}},
        {"ftdi_sio", pc::lineSettingsFrom(12, 0x03), {}},
        {"cp210x", murray74, {"is a CP210x chip: it sends 2 stop bits for 1.5"}},
        {"cp210x", ascii110, {}},  // its 300 baud at the least shows when read back
        {"ch341-uart",
         murray45,
         {"is a CH340 chip: it sends 2 stop bits for 1.5",
          "is a CH340 chip: it goes no lower than 45.78 baud"}},
        {"ch341-uart", murray74, {"is a CH340 chip: it sends 2 stop bits for 1.5"}},
        {"pl2303", murray45, {"is a PL2303 chip: it goes no lower than 45.87 baud"}},
        {"pl2303", murray74, {}},
        {"", murray45, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + pc::formatLineSettings(c.settings));
        EXPECT_EQ(line::driverLimits(c.driver, c.settings), c.said);
    }
    // An empty string means that no limit is known. For ch341-uart just the presence of a text is
    // checked, so its wording may change freely.
    EXPECT_NE(line::driverBreakLimit("ch341-uart"), "");
    EXPECT_EQ(line::driverBreakLimit("port"), "");
}

}  // namespace
