// Typed keys in transmit mode, end to end: the echo in the receive window, the characters that
// go on the line (the `tx` events), the beep for keys the Murray code cannot carry, and the
// pacing of the line characters by the UART.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "support/scenario_run.h"

namespace {

using testing_support::beeps;
using testing_support::microsOf;
using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::sentBytes;
using testing_support::trimmed;

// After F5 from the top of a fresh window, "Transmitting..." is on row 2 and the echo of the
// typed text starts at (4, 0).
constexpr int echoRow = 4;

// `modeKey` at the menu, F5, the text typed at 1.1 s, then the rest of the scenario.
ScenarioRun typeInTransmitMode(std::string_view modeKey, std::string_view text,
                               std::string_view rest = "5 dump\n") {
    std::string scenario = "0.5 key ";
    scenario += modeKey;
    scenario += "\n1 key F5\n1.1 type ";
    scenario += text;
    scenario += "\n";
    scenario += rest;
    return runScenario(scenario);
}

struct TypingCase {
    std::string_view typed;  // scenario `type` text
    std::string_view sent;   // the line characters, in order
    std::string_view echoRow0;
    std::string_view echoRow1;
    int beeps;
    std::string_view cursor;  // where the echo leaves it
};

void expectTyping(std::string_view modeKey, const TypingCase& c) {
    SCOPED_TRACE(testing::Message() << modeKey << " typing \"" << c.typed << "\"");
    const ScenarioRun run = typeInTransmitMode(modeKey, c.typed);
    EXPECT_EQ(sentBytes(run), c.sent);
    const auto screen = run.screen(0);
    EXPECT_EQ(trimmed(screen[echoRow]), c.echoRow0);
    EXPECT_EQ(trimmed(screen[echoRow + 1]), c.echoRow1);
    EXPECT_EQ(beeps(run), c.beeps);
    EXPECT_EQ(run.cursor(0), "cursor " + std::string(c.cursor));
}

TEST(MurrayTyping, EchoesTheKeyAndSendsItsCodeWithTheShiftsItNeeds) {
    const TypingCase cases[] = {
        // The space is in either case: no shift, and figures stay in force for the 4.
        {"3 4A", "1B 01 04 0A 1F 03", "3 4A", "", 0, "4 4"},
        // CR goes out as CR LF with no shift after digits, and the case is kept across them.
        {R"(12\rX)", "1B 17 13 08 02 1F 1D", "12", "X", 0, "5 1"},
        // The line feed added after CR is echoed too: the cursor ends at the next row's start.
        {R"(A\r)", "03 08 02", "A", "", 0, "5 0"},
        // The first letter after F5 needs no LTRS; small letters go out as capitals.
        {"ab", "03 19", "ab", "", 0, "4 2"},
        {"7a", "1B 07 1F 03", "7a", "", 0, "4 2"},
        // The grave accent takes the apostrophe's figures code and is echoed as typed.
        {"`'", "1B 0B 0B", "`'", "", 0, "4 2"},
        // Ctrl+J: a line feed alone, echoed one row down in the same column.
        {R"(A\x0AB)", "03 02 19", "A", " B", 0, "5 2"},
        // Only the low 7 bits count: C1h is A, B3h is 3, 82h is a control code without one.
        {R"(\xC1\x82\xB3)", "03 1B 01", "A3", "", 1, "4 2"},
    };
    for (const TypingCase& c : cases)
        expectTyping("F1", c);
}

TEST(MurrayTyping, RefusesCharactersWithoutACodeWithOneBeepEachAndNoEcho) {
    // Thirteen characters with no Murray code between two letters, the state left as it was.
    expectTyping("F1", {R"(A%+=@[\\_~\e\t\b\x07\x7FB)", "03 19", "AB", "", 13, "4 2"});
    // A refused key between figures does not disturb the case: no second FIGS.
    expectTyping("F1", {"1*2", "1B 17 13", "12", "", 1, "4 2"});
}

TEST(AsciiTyping, SendsEveryByteAsItIsAndAddsLineFeedOnlyAfterCarriageReturn) {
    const TypingCase cases[] = {
        {R"(Hi\r)", "48 69 0D 0A", "Hi", "", 0, "5 0"},
        // Esc and DEL go on the line; the echo draws their glyphs.
        {R"(\e\x7F)", "1B 7F", "←⌂", "", 0, "4 2"},
        // Nothing is refused; a line feed alone is not given a CR.
        {R"(%\t\x0A!)", "25 09 0A 21", "%○", "  !", 0, "5 3"},
        {R"(\xC1\xFF)", "41 7F", "A⌂", "", 0, "4 2"},
    };
    for (const TypingCase& c : cases)
        expectTyping("F3", c);
}

// One bit at the programmed divisor, in machine ticks: 16 UART clocks per bit.
constexpr pc::Ticks bitTicks(pc::Ticks divisor) {
    return divisor * 16 * pc::ticksPerUartClock;
}

TEST(TypingPace, LineCharactersFollowEachOtherOneFrameApart) {
    struct Case {
        std::string_view modeKey;
        pc::Ticks frameTicks;
        std::string_view sent;
    };
    const Case cases[] = {
        {"F1", bitTicks(2560) * 15 / 2, "03 1B 17 1F 19 1B 13 08 02"},  // 7.5 bits at 45 baud
        {"F2", bitTicks(1556) * 15 / 2, "03 1B 17 1F 19 1B 13 08 02"},  // at 74.04 baud
        {"F3", bitTicks(1047) * 11, "41 31 42 32 0D 0A"},               // 11 bits at 110.03 baud
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeKey);
        const ScenarioRun run = typeInTransmitMode(c.modeKey, R"(A1B2\r)");
        EXPECT_EQ(sentBytes(run), c.sent);
        // The log's microseconds are cut, not rounded: a frame shows as its whole microseconds
        // or one more.
        const std::int64_t frameMicros = c.frameTicks / pc::ticksPerMicrosecond;
        const auto sent = run.eventsNamed({"tx"});
        ASSERT_FALSE(sent.empty());
        EXPECT_LT(microsOf(sent.front()) - 1'100'000, 1000) << "the first key goes out at once";
        for (std::size_t i = 1; i < sent.size(); ++i) {
            const std::int64_t gap = microsOf(sent[i]) - microsOf(sent[i - 1]);
            EXPECT_GE(gap, frameMicros) << sent[i];
            EXPECT_LE(gap, frameMicros + 1000) << sent[i] << ": the line should be kept busy";
        }
    }
}

TEST(TypingPace, EchoComesBeforeTheWaitAndLaterKeysWaitInTheKeyBuffer) {
    struct Case {
        std::string_view modeKey;
        std::string_view typed;
        std::string_view whileWaiting;  // a time at which a line character waits for the UART
        std::string_view echo;
        std::string_view cursor;
        std::string_view finalEcho;
        std::string_view sent;
    };
    const Case cases[] = {
        // The A is on the line, FIGS in the holding register, and the code of the 1 waits for
        // it: both keys are echoed, the B is not yet read.
        {"F1", "A1B2", "1.15", "A1", "4 2", "A1B2", "03 1B 17 1F 19 1B 13"},
        // The H has left, the i is on the line, the CR held and the LF waits: the CR is echoed,
        // the LF's echo comes only once the LF is handed over.
        {"F3", R"(Hi\r)", "1.25", "Hi", "4 0", "Hi", "48 69 0D 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeKey);
        const ScenarioRun run =
            typeInTransmitMode(c.modeKey, c.typed, std::string(c.whileWaiting) + " dump\n3 dump\n");
        EXPECT_EQ(trimmed(run.screen(0)[echoRow]), c.echo);
        EXPECT_EQ(run.cursor(0), "cursor " + std::string(c.cursor));
        EXPECT_EQ(trimmed(run.screen(1)[echoRow]), c.finalEcho);
        EXPECT_EQ(sentBytes(run), c.sent);
    }
}

}  // namespace
