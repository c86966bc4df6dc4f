// The other station's call, report and serial number read from the received text, in the
// forms stations send them and garbled by a disagreement on unshift-on-space.
#include "app/received_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Writes `text` into the receive window as received, a line a row, one character a tick.
void receive(app::ReceivedExchange& heard, std::string_view text, std::uint8_t row = 2) {
    std::uint8_t column = 0;
    pc::Ticks now = 1000;
    for (const char c : text) {
        if (c == '\n') {
            ++row;
            column = 0;
            continue;
        }
        heard.characterWritten(now++, row, column++, static_cast<std::uint8_t>(c));
    }
    heard.endWord();
}

TEST(ReceivedExchange, TakesTheReportAndNumberInTheFormsStationsSendThem) {
    struct Case {
        std::string_view received;
        std::string call, rst, serial;
    };
    const Case cases[] = {
        {"W1AW DE K1ABC 599 017 K", "K1ABC", "599", "017"},
        {"W1AW 5NN 017 K", "", "599", "017"},
        {"TU 599 017 017 DE K1ABC", "K1ABC", "599", "017"},
        {"UR RST 579 NR 042 K", "", "579", "042"},
        {"RST 599 599 NR 017 017", "", "599", "017"},
        {"W1AW 599 599 017 017 K", "", "599", "017"},
        {"UR RST 599\n0123", "", "599", "0123"},
        {"CQ TEST DE DL/K1ABC/P DL/K1ABC/P", "DL/K1ABC/P", "", ""},
        {"W1AW 5NN 17 K", "", "599", "17"},
        {"UR 599 599 NR 17 17 K", "", "599", "17"},
        {"NR 017 017 K", "", "", "017"},
        {"599-017 K", "", "599", "017"},
        {"TU 5NN-017-017", "", "599", "017"},
        // A word between the report and the number that reads as a number in the other case
        // ("TU" as 57, "UR" as 74) gives way to the number in figures after it.
        {"599 TU 017 K", "", "599", "017"},
        {"5NN UR 017 017", "", "599", "017"},
        // A run of digits after it too long for a serial leaves the serial as it was read.
        {"599 TU 88888888 K", "", "599", "57"},
        // The sender gave no FIGS after a space, and this receiver unshifts on space: the
        // repeats and the number come in letters.
        {"TU 599 PQU PQU", "", "599", "017"},
        {"W1AW 599 TOO PQU PQU K", "", "599", "017"},
        // The sender counted on unshift-on-space, and this receiver does not: the words after
        // the figures come in figures.
        {"RST 599 ,4 017 $3 K1ABC", "K1ABC", "599", "017"},
        // No number follows the report, or a word stands between them: nothing is taken.
        {"UR 599 IN MA", "", "", ""},
        {"599 ES 017", "", "", ""},
        {"RST 999 NR", "", "", ""},
        {"DE 599", "", "", ""},
    };
    for (const Case& c : cases) {
        app::ReceivedExchange heard;
        receive(heard, c.received);
        EXPECT_EQ(heard.call(), c.call) << c.received;
        EXPECT_EQ(heard.rst(), c.rst) << c.received;
        EXPECT_EQ(heard.serial(), c.serial) << c.received;
    }
}

TEST(ReceivedExchange, KnowsWhenTheCallAndTheExchangeCameAndForgetsItAllOnClear) {
    app::ReceivedExchange heard;
    heard.characterWritten(10, 2, 0, 'C');
    heard.characterWritten(11, 2, 1, 'Q');
    heard.endWord();
    EXPECT_FALSE(heard.callHeard());
    receive(heard, "DE K1ABC", 3);
    EXPECT_EQ(heard.callHeard(), 1003) << "the time of the call's first letter";
    receive(heard, "K1ABC DE K1ABC 599 017", 4);
    EXPECT_EQ(heard.callHeard(), 1003) << "the same call again";
    EXPECT_EQ(heard.exchangeHeard(), 1015);
    receive(heard, "CQ DE G4XYZ", 5);
    EXPECT_EQ(heard.call(), "G4XYZ");
    EXPECT_EQ(heard.callHeard(), 1006) << "another station's call";
    heard.clear();
    EXPECT_EQ(heard.call(), "");
    EXPECT_FALSE(heard.callHeard());
    EXPECT_FALSE(heard.exchangeHeard());

    // What is typed while the transmitter is keyed is ours, not theirs.
    heard.rtsChanged(0, true);
    receive(heard, "DE W1AW 599 001");
    heard.rtsChanged(0, false);
    EXPECT_EQ(heard.call() + heard.rst() + heard.serial(), "");
}

TEST(ReceivedExchange, ReadsAWordInTheOtherCaseOfTheMurrayCode) {
    EXPECT_EQ(app::otherCase("QWERTYUIOP"), "1234567890");
    EXPECT_EQ(app::otherCase("017,4$3"), "PQUNRDE");
    EXPECT_EQ(app::otherCase("S /"), "S X") << "the bell has no glyph; space is either case";
}

}  // namespace
