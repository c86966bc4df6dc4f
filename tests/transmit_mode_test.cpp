// Transmit mode end to end: entering and leaving it (status messages, RTS, the wait for the
// transmitter to empty), its function keys, the case it hands back to reception, the ring
// entries it leaves waiting, and the Morse identification on F6.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/call_sign.h"
#include "line/event_log.h"
#include "pc/clock.h"
#include "support/scenario_run.h"

namespace {

using testing_support::beeps;
using testing_support::microsOf;
using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::sentBytes;
using testing_support::trimmed;

// What a log line says after its time: "rts on", "tx 1B".
std::string whatOf(const std::string& event) {
    return event.substr(event.find(' ') + 1);
}

std::vector<std::string> whatHappened(const std::vector<std::string>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(whatOf(event));
    return result;
}

// The first `count` rows of a screen dump, trailing blanks removed.
std::vector<std::string> topRows(const ScenarioRun& run, int dump, int count) {
    const auto screen = run.screen(dump);
    std::vector<std::string> rows;
    for (int r = 0; r < count; ++r)
        rows.push_back(trimmed(screen.at(r)));
    return rows;
}

constexpr pc::Ticks murrayFrameTicks = 2560 * 16 * pc::ticksPerUartClock * 15 / 2;  // 45 baud
constexpr pc::Ticks asciiFrameTicks = 1047 * 16 * pc::ticksPerUartClock * 11;       // 110 baud

TEST(TransmitModeEntryAndExit, StatusMessagesFrameTheTypedTextAndRtsKeysTheTransmitter) {
    for (const std::string_view mode : {"F1", "F2", "F3"}) {
        SCOPED_TRACE(mode);
        const ScenarioRun run = runScenario("0.5 key " + std::string(mode) +
                                            "\n1 key F5\n1.05 dump\n1.1 type AB\n"
                                            "2 key F10\n2.05 dump\n");
        EXPECT_EQ(topRows(run, 0, 4), (std::vector<std::string>{"", "", "Transmitting...", ""}));
        EXPECT_EQ(run.cursor(0), "cursor 4 0");
        EXPECT_EQ(topRows(run, 1, 8), (std::vector<std::string>{"", "", "Transmitting...", "", "AB",
                                                                "", "Receiving...", ""}));
        EXPECT_EQ(run.cursor(1), "cursor 8 0");

        // RTS rises with F5 and falls with F10; nothing goes on the line but the typed keys.
        const auto line = run.eventsNamed({"rts", "tx"});
        ASSERT_EQ(line.size(), 4u);
        EXPECT_EQ(whatOf(line[0]), "rts on");
        EXPECT_LT(microsOf(line[0]) - 1'000'000, 1000);
        EXPECT_EQ(whatOf(line[3]), "rts off");
        EXPECT_LT(microsOf(line[3]) - 2'000'000, 1000);
        EXPECT_EQ(sentBytes(run), mode == "F3" ? "41 42" : "03 19");
    }
}

TEST(TransmitModeEntryAndExit, LeavingWaitsForTheLastCharacterToLeaveTheLine) {
    struct Case {
        std::string_view mode;
        pc::Ticks frameTicks;
        std::string_view sent;
    };
    for (const Case c :
         {Case{"F1", murrayFrameTicks, "03 19 0E"}, Case{"F3", asciiFrameTicks, "41 42 43"}}) {
        SCOPED_TRACE(c.mode);
        // A burst typed with F10 right behind it, and F5 pressed inside the burst's last frame,
        // while the transmitter empties.
        const std::string whileEmptying =
            line::formatTime(1'100'000 * pc::ticksPerMicrosecond + c.frameTicks * 5 / 2);
        const ScenarioRun run = runScenario(
            "0.5 key " + std::string(c.mode) + "\n1 key F5\n1.1 type ABC\n1.1 key F10\n" +
            whileEmptying + " dump\n" + whileEmptying + " key F5\n3 dump\n");
        EXPECT_EQ(sentBytes(run), c.sent);
        const auto line = run.eventsNamed({"rts", "tx"});
        ASSERT_GE(line.size(), 6u);
        EXPECT_EQ(whatOf(line[4]), "rts off");
        EXPECT_EQ(whatOf(line[5]), "rts on");

        // RTS drops a whole frame after the last character started, and no later than it must.
        const std::int64_t lastStarts = microsOf(line[3]);
        const std::int64_t rtsOff = microsOf(line[4]);
        const std::int64_t frameMicros = c.frameTicks / pc::ticksPerMicrosecond;
        EXPECT_GE(rtsOff - lastStarts, frameMicros);
        EXPECT_LT(rtsOff - lastStarts, frameMicros + 1000);

        // "Receiving..." is already shown while the transmitter empties; the F5 typed then was
        // kept and starts transmit mode again once reception is back on.
        EXPECT_EQ(topRows(run, 0, 8)[6], "Receiving...");
        EXPECT_EQ(topRows(run, 1, 12)[10], "Transmitting...");
        EXPECT_EQ(run.cursor(1), "cursor 12 0");
    }
}

TEST(TransmitModeKeys, RefusedFunctionKeysBeepOnceAndOtherExtendedKeysAreDropped) {
    // The key at 1.5 s in transmit mode, then a digit typed at 2.1 s and F10 at 2.5 s.
    struct KeyCase {
        std::string_view mode;
        std::string_view key;
        int beeps;
    };
    const KeyCase cases[] = {
        {"F1", "F1", 1},       {"F1", "F2", 1},      {"F3", "F2", 1},      {"F1", "F3", 1},
        {"F1", "F4", 1},       {"F1", "F5", 1},      {"F3", "F5", 1},      {"F1", "F7", 1},
        {"F1", "F8", 1},       {"F1", "F9", 1},      {"F1", "Up", 0},      {"F1", "Home", 0},
        {"F1", "shift-F1", 0}, {"F1", "alt-F10", 0}, {"F1", "ctrl-F6", 0}, {"F3", "shift-F5", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << ", then " << c.key << " while transmitting");
        const ScenarioRun run =
            runScenario("0.5 key " + std::string(c.mode) + "\n1 key F5\n1.5 key " +
                            std::string(c.key) + "\n2 dump\n2.1 type 1\n2.5 key F10\n3 dump\n",
                        {80, true, true});
        EXPECT_EQ(beeps(run), c.beeps);

        // The key touches no port but the timer's and the speaker's: RTS, the receive
        // interrupt and the line stay as they were.
        std::set<std::string> portsWritten;
        for (const auto& event : run.eventsNamed({"out"})) {
            const auto at = microsOf(event);
            if (at >= 1'500'000 && at < 2'000'000)
                portsWritten.insert(event.substr(event.find("out ") + 4, 4));
        }
        const std::set<std::string> timerAndSpeaker = {"0042", "0043", "0061"};
        EXPECT_EQ(portsWritten, c.beeps ? timerAndSpeaker : std::set<std::string>{});

        // No second status message, and still in transmit mode with figures not in force: the
        // digit needs FIGS first, so F2 has not toggled the case.
        EXPECT_EQ(topRows(run, 0, 6),
                  (std::vector<std::string>{"", "", "Transmitting...", "", "", ""}));
        EXPECT_EQ(sentBytes(run), c.mode == "F3" ? "31" : "1B 17");
        EXPECT_EQ(whatHappened(run.eventsNamed({"rts"})),
                  (std::vector<std::string>{"rts on", "rts off"}));
    }
}

TEST(TransmitModeCase, DigitsTypedLastLeaveReceptionInFiguresCase) {
    // 01h and 03h are 3 and hyphen in figures, E and A in letters; LTRS from the far station
    // ends it.
    const ScenarioRun run = runScenario(
        "0.5 key F1\n1 key F5\n1.1 type 12\n1.7 key F10\n"
        "2 rx 01\n2.2 rx 03\n2.4 rx 1F\n2.6 rx 01\n2.8 rx 03\n3 dump\n");
    EXPECT_EQ(sentBytes(run), "1B 17 13");
    EXPECT_EQ(topRows(run, 0, 9), (std::vector<std::string>{"", "", "Transmitting...", "", "12", "",
                                                            "Receiving...", "", "3-EA"}));
}

TEST(TransmitModeCase, EnteringTransmitModeClearsFiguresSetByF2) {
    // F2 puts reception in figures case (01h shows as 3); after F5 the first letter goes out
    // without LTRS and the first digit with FIGS.
    const ScenarioRun run =
        runScenario("0.5 key F1\n1 key F2\n1.2 rx 01\n1.5 key F5\n1.6 type A3\n2.5 dump\n");
    EXPECT_EQ(topRows(run, 0, 1)[0], "3");
    EXPECT_EQ(sentBytes(run), "03 1B 01");
}

TEST(TransmitModeRing, EntriesWaitingAtF5AreShownAfterF10) {
    // Three characters arrive during a beep, F5 is typed during it too: the pass of the F1
    // shows one, the pass of F5 none, and the other two wait for the end of transmit mode.
    const ScenarioRun run = runScenario(
        "0.5 key F1\n0.9 key F1\n0.91 rx 14\n0.92 rx 01\n0.93 rx 12\n0.94 key F5\n"
        "1.4 dump\n1.5 key F10\n2 dump\n");
    EXPECT_EQ(topRows(run, 0, 9),
              (std::vector<std::string>{"H", "", "Transmitting...", "", "", "", "", "", ""}));
    EXPECT_EQ(topRows(run, 1, 9), (std::vector<std::string>{"H", "", "Transmitting...", "", "", "",
                                                            "Receiving...", "", "EL"}));
}

TEST(TransmitModeRing, BytesThatArriveWhileTransmittingNeverReachTheRing) {
    // Reception is off in transmit mode: what the line delivers meanwhile waits in RBR (or
    // overruns it) and is dropped, with its errors, when reception comes back on. The byte
    // after F10 is then shown as it came, with no error left over from the dropped ones.
    const char* const arrivals[] = {"3 rx 05 framing\n", "3 rx 01 overrun\n",
                                    "3 rx 01\n3.2 rx 03\n3.4 rx 05\n",
                                    "3 rx 05 framing\n3.2 rx 01 parity\n3.4 rx 03\n"};
    for (const char* arriving : arrivals) {
        SCOPED_TRACE(arriving);
        const ScenarioRun run = runScenario(std::string("1 key F1\n2 key F5\n") + arriving +
                                            "4 key F10\n5 dump\n5.5 rx 14\n6 dump\n");
        EXPECT_EQ(topRows(run, 0, 9), (std::vector<std::string>{"", "", "Transmitting...", "", "",
                                                                "", "Receiving...", "", ""}));
        EXPECT_EQ(topRows(run, 1, 9)[8], "H");
    }
}

TEST(TransmitModeRing, BytesThatArriveAtTheMenuAreDroppedWhenTheLineModeStarts) {
    // Two bytes at the menu overrun RBR; neither they nor the overrun reach the terminal.
    const ScenarioRun run =
        runScenario("0.6 rx 01\n0.7 rx 03 framing\n1 key F1\n1.5 rx 14\n2 dump\n");
    EXPECT_EQ(topRows(run, 0, 2), (std::vector<std::string>{"H", ""}));
}

// --- The Morse identification

constexpr pc::Ticks unitTicks = 16000 * pc::cyclesPerSpinIteration * pc::ticksPerCpuCycle;

// A logged interval in whole Morse units; -1 when it is more than a millisecond off one.
int unitsOf(std::int64_t micros) {
    const pc::Ticks ticks = micros * pc::ticksPerMicrosecond;
    const auto units = std::llround(static_cast<double>(ticks) / unitTicks);
    const pc::Ticks off = ticks - units * unitTicks;
    return std::llabs(off) <= pc::ticksPerSecond / 1000 ? static_cast<int>(units) : -1;
}

// Key-down and key-up units of Morse words, alternating, from the dots and dashes: 1 up inside
// a character, 3 after it, and 3 more for each space.
std::vector<int> keyingOf(std::initializer_list<std::string_view> characters) {
    std::vector<int> units;
    for (const std::string_view character : characters) {
        if (character == " ") {
            units.back() += 3;
            continue;
        }
        for (const char element : character) {
            units.push_back(element == '.' ? 1 : 3);
            units.push_back(1);
        }
        units.back() = 3;
    }
    return units;
}

TEST(CwIdentification, F6KeysDeUrcallWithTheBreakAndHoldsRtsThroughout) {
    // F6 at 1.5 s; an E typed during the identification, F10 long after it.
    const ScenarioRun run =
        runScenario("0.5 key F1\n1 key F5\n1.5 key F6\n2 type E\n3 dump\n8 key F10\n8.5 dump\n");
    const auto events = run.eventsNamed({"break", "tx", "rts"});
    ASSERT_GE(events.size(), 3u);
    ASSERT_EQ(whatOf(events.front()), "rts on");

    // Key down and up alternate from the lead-in on; each interval, from F6 to the E that waited,
    // in units.
    std::vector<int> measured;
    std::int64_t last = 1'500'000;
    bool down = false;
    std::size_t i = 1;
    for (; i < events.size() && whatOf(events[i]).starts_with("break"); ++i) {
        down = !down;
        EXPECT_EQ(whatOf(events[i]), down ? "break on" : "break off") << events[i];
        measured.push_back(unitsOf(microsOf(events[i]) - last));
        last = microsOf(events[i]);
    }
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(whatOf(events[i]), "tx 01") << "the E typed during it goes out after it";
    measured.push_back(unitsOf(microsOf(events[i]) - last));
    EXPECT_EQ(whatOf(events[i + 1]), "rts off");
    EXPECT_EQ(events.size(), i + 2) << "RTS is held from F5 to F10 and nothing else is keyed";

    std::vector<int> expected = {10};  // the lead-in with the key up
    for (const int units : keyingOf({"-..", ".", " ", "..-", ".-.", "-.-.", ".-", ".-..", ".-.."}))
        expected.push_back(units);
    EXPECT_EQ(measured, expected);
    EXPECT_EQ(unitsOf(microsOf(events[i]) - 1'500'000), 93);

    // No key is read while it is keyed: the E is echoed only afterwards.
    EXPECT_EQ(topRows(run, 0, 5)[4], "");
    EXPECT_EQ(topRows(run, 1, 5)[4], "E");
}

}  // namespace

namespace {

TEST(CwIdentification, F6KeysTheCallPutIntoTheProgramsDataWhateverItsLength) {
    struct Case {
        std::string_view call;
        std::vector<int> keying;
    };
    const Case cases[] = {
        {"w1aw", keyingOf({"-..", ".", " ", ".--", ".----", ".-", ".--"})},
        {"dl/k1abc/p", keyingOf({"-..", ".", " ", "-..", ".-..", "-..-.", "-.-", ".----", ".-",
                                 "-...", "-.-.", "-..-.", ".--."})},
    };
    for (const Case& c : cases) {
        control::ProgramData program;
        program.cwIdMessage = app::cwIdMessageFor(c.call);
        const ScenarioRun run =
            runScenario("0.5 key F1\n1 key F5\n1.5 key F6\n20 key F10\n", {}, program);
        std::vector<int> measured;
        std::int64_t last = 1'500'000;
        for (const auto& event : run.eventsNamed({"break"})) {
            measured.push_back(unitsOf(microsOf(event) - last));
            last = microsOf(event);
        }
        std::vector<int> expected = {10};
        expected.insert(expected.end(), c.keying.begin(), c.keying.end());
        expected.pop_back();  // the last key-up is not a break change
        EXPECT_EQ(measured, expected) << c.call;
    }
}

}  // namespace
