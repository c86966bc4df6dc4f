// The three line modes chosen at the menu: the UART's registers as the program writes them, the
// line the log reports, the function-key line, and the way back to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scenario_run.h"

namespace {

using testing_support::eventsBetween;
using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::timeOf;

constexpr app::MachineSettings traced{80, true, true};

struct Mode {
    const char* key;
    std::vector<std::string> programLine;  // the four writes and the line they give
};

const Mode f1{"F1",
              {"out 03FB 80", "out 03F9 0A", "out 03F8 00", "out 03FB 04", "line 45.00 5N1.5"}};
const Mode f2{"F2",
              {"out 03FB 80", "out 03F9 06", "out 03F8 14", "out 03FB 04", "line 74.04 5N1.5"}};
const Mode f3{"F3",
              {"out 03FB 80", "out 03F9 04", "out 03F8 17", "out 03FB 3E", "line 110.03 7S2"}};

// The receive interrupt on: IER, then OUT2 added to MCR, then IIR, whose "none pending" means
// RBR is left alone.
const std::vector<std::string> enableReceive{"out 03F9 01", "in 03FC 01", "out 03FC 09",
                                             "in 03FA 01"};
// F10 in receive mode: the interrupt off (IER, OUT2) and RTS off, DTR kept.
const std::vector<std::string> backToMenu{"out 03F9 00", "in 03FC 09", "out 03FC 01", "in 03FC 01",
                                          "out 03FC 01"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> withoutLineEvents(std::vector<std::string> events) {
    std::erase_if(events, [](const std::string& e) { return e.starts_with("line "); });
    return events;
}

TEST(LineModes, EachModeKeyProgramsTheUartThenSwitchesTheReceiveInterruptOn) {
    for (const Mode& mode : {f1, f2, f3}) {
        SCOPED_TRACE(mode.key);
        const ScenarioRun run = runScenario(
            std::string("0.5 key ") + mode.key + "\n0.8 dump\n1 key F10\n1.5 key F10\n", traced);
        EXPECT_EQ(eventsBetween(run, 0.5, 0.8), joined(mode.programLine, enableReceive));

        // The function-key line on the bottom row of a cleared screen, the cursor home.
        std::vector<std::string> screen(25, std::string(80, ' '));
        screen[24] = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END" + std::string(45, ' ');
        EXPECT_EQ(run.screen(0), screen);
        EXPECT_EQ(run.cursor(0), "cursor 0 0");

        EXPECT_EQ(eventsBetween(run, 1, 1.5), backToMenu);
        EXPECT_EQ(run.eventsNamed({"dtr", "rts", "break"}).size(), 2u);  // DTR on, DTR off
    }
}

TEST(LineModes, ABytePendingWhenReceptionComesOnIsReadAndDroppedBeforeTheHandlerRuns) {
    // A byte and then one with a framing error at the menu: IIR shows received data pending,
    // so LSR (overrun, framing error) and RBR are read, and the handler never runs for them.
    const ScenarioRun run =
        runScenario("0.6 rx 01\n0.7 rx 03 framing\n1 key F1\n1.5 dump\n", traced);
    EXPECT_EQ(
        withoutLineEvents(eventsBetween(run, 1, 1.5)),
        joined(withoutLineEvents(f1.programLine), {"out 03F9 01", "in 03FC 01", "out 03FC 09",
                                                   "in 03FA 04", "in 03FD 6B", "in 03F8 03"}));
}

TEST(LineModes, F10InReceiveModeReturnsToTheMenuWithoutANewDsrWait) {
    // F1, back to the menu, then F3. DSR is off by the time of the second menu: it is not
    // looked at again.
    const ScenarioRun run = runScenario(
        "0.5 key F1\n1 key F10\n1.2 dsr off\n1.5 dump\n2 key F3\n2.5 key F10\n3 key F10\n", traced);
    EXPECT_EQ(eventsBetween(run, 1, 1.5), backToMenu);
    EXPECT_EQ(run.screen(0)[3].substr(0, 25), "Teletype Terminal Program");
    EXPECT_EQ(run.screen(0)[24], std::string(80, ' '));
    EXPECT_EQ(run.cursor(0), "cursor 12 16");
    EXPECT_EQ(eventsBetween(run, 2, 2.5), joined(f3.programLine, enableReceive));
    const auto reads = run.eventsNamed({"in"});
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(),
                            [](const std::string& e) { return e.ends_with(" in 03FE 20"); }),
              1);  // the one DSR poll at start-up
}

TEST(LineModes, TheChosenModeDecidesWhetherF2IsRefused) {
    // F2 in receive mode is refused with a beep in ASCII and accepted in Murray code: the mode
    // started last decides, whatever ran before it.
    struct Case {
        const char* first;
        const char* second;
        bool beeps;
    };
    const Case cases[] = {{"F1", "F3", true}, {"F3", "F1", false}, {"F3", "F2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        const ScenarioRun run =
            runScenario(std::string("0.5 key ") + c.first + "\n1 key F10\n1.5 key " + c.second +
                        "\n2 key F2\n3 key F10\n3.5 key F10\n");
        const auto speaker = eventsBetween(run, 2, 3);
        EXPECT_EQ(!speaker.empty() && speaker.front().starts_with("speaker on"), c.beeps);
    }
}

TEST(LineModes, ChoosingTheSameModeAgainWritesAllFourRegistersAgain) {
    const ScenarioRun run =
        runScenario("0.5 key F2\n1 key F10\n1.5 key F2\n2 key F10\n2.5 key F10\n", traced);
    EXPECT_EQ(eventsBetween(run, 1.5, 2), joined(withoutLineEvents(f2.programLine), enableReceive));
    // The line itself did not change, so it is reported once.
    EXPECT_EQ(run.eventsNamed({"line"}).size(), 1u);
}

TEST(LineModes, SwitchingModesReportsEachNewLine) {
    const ScenarioRun run = runScenario(
        "0.5 key F1\n1 key F10\n1.5 key F2\n2 key F10\n2.5 key F3\n3 key F10\n3.5 key F1\n"
        "4 key F10\n4.5 key F10\n");
    std::vector<std::string> lines;
    for (const std::string& event : run.eventsNamed({"line"}))
        lines.push_back(event.substr(event.find(' ') + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"line 45.00 5N1.5", "line 74.04 5N1.5",
                                               "line 110.03 7S2", "line 45.00 5N1.5"}));
}

}  // namespace
