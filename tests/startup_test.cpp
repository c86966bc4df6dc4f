// Start-up, the DSR handshake, the mode menu and shutdown, end to end on the headless log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "control/program.h"
#include "line/scenario.h"
#include "line/scripted_tu.h"
#include "pc/machine.h"
#include "pc/uart_registers.h"
#include "support/scenario_run.h"

namespace {

using testing_support::eventsBetween;
using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::timeOf;

constexpr app::MachineSettings traced{80, true, true};

// Every DSR poll of the run: the reads of the modem status register, time included.
std::vector<std::string> dsrPolls(const ScenarioRun& run) {
    std::vector<std::string> polls;
    for (const std::string& line : run.eventsNamed({"in"}))
        if (line.find(" in 03FE ") != std::string::npos) polls.push_back(line);
    return polls;
}

// A whole screen: the given rows' text, every other row blank, each padded to the width.
std::vector<std::string> screenWith(const std::map<int, std::string>& text, int columns = 80) {
    std::vector<std::string> rows(25, std::string(columns, ' '));
    for (const auto& [row, content] : text)
        rows[row] = content + std::string(columns - content.size(), ' ');
    return rows;
}

const std::vector<std::string> menuScreen = screenWith({
    {3, "Teletype Terminal Program"},
    {6, "F1: Murray 45 baud, 5 data bits, 2 stop bits, parity N"},
    {8, "F2: Murray 74 baud, 5 data bits, 2 stop bits, parity N"},
    {10, "F3: Ascii 110 baud, 7 data bits, 2 stop bits, parity S"},
    {12, "F10: END Program"},
});

const std::string timeOutFirst = "Time-out error on communications adapter. Check your modem/TU";
const std::string timeOutSecond = "and press any key to retry (Esc key to end).";

TEST(ModeMenu, ShowsItsLinesOnTheirRowsWithTheCursorBehindTheLast) {
    const ScenarioRun run = runScenario("0.1 dump\n0.2 key F10\n");
    EXPECT_EQ(run.screen(0), menuScreen);
    EXPECT_EQ(run.cursor(0), "cursor 12 16");
}

TEST(ModeMenu, DropsEveryKeyButTheModeKeysAndF10Silently) {
    std::string scenario = "0.05 dump\n";
    const char* keys[] = {"a",        "Z",        "5",         "Enter",   "Esc",
                          "Space",    "F4",       "F5",        "F6",      "F7",
                          "F8",       "F9",       "Up",        "Del",     "shift-F1",
                          "shift-F2", "shift-F3", "shift-F10", "ctrl-F1", "alt-F2"};
    double time = 0.1;
    for (const char* key : keys) {
        scenario += std::to_string(time) + " key " + key + "\n";
        time += 0.01;
    }
    scenario += "1 dump\n1.5 key F10\n";
    const ScenarioRun run = runScenario(scenario, traced);

    // No beep, no port access, nothing written: the menu stands as it was drawn.
    EXPECT_EQ(eventsBetween(run, 0.06, 1.5), std::vector<std::string>{"screen"});
    EXPECT_EQ(run.screen(1), menuScreen);
    EXPECT_EQ(run.cursor(1), "cursor 12 16");
    // F10 still ends the program after all of them.
    EXPECT_EQ(run.end, pc::Machine::RunEnd::programEnded);
    EXPECT_EQ(run.eventsNamed({"exit"}).size(), 1u);
}

TEST(StartUpChecks, EndWithTheirMessageBeforeAnyPortIsTouched) {
    struct Case {
        const char* what;
        app::MachineSettings settings;
        std::map<int, std::string> rows;
        std::string cursor;
    };
    const Case cases[] = {
        // The message wraps at column 40; the CR LF before and after frame it.
        {"40 columns",
         {40, true, true},
         {{1, "Your display must be configured for 80 c"}, {2, "olumn width."}},
         "cursor 3 0"},
        {"no COM1",
         {80, false, true},
         {{1, "No communications adapter address in system."}},
         "cursor 2 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScenarioRun run = runScenario("0.5 key F1\n1 key F10\n", c.settings);
        // Neither DTR nor any other register: the run is the message and the end.
        EXPECT_EQ(eventsBetween(run, 0), (std::vector<std::string>{"exit", "screen"}));
        EXPECT_LT(timeOf(run.eventsNamed({"exit"}).at(0)), 0.01);
        EXPECT_EQ(run.screen(), screenWith(c.rows, c.settings.columns));
        EXPECT_EQ(run.cursor(), c.cursor);
    }
}

TEST(DsrWait, DsrOnAtStartGoesStraightToTheMenu) {
    const ScenarioRun run = runScenario("0.01 dump\n0.5 key F10\n", traced);
    // DTR alone, one poll that sees DSR, then the handler's installation (the PIC mask).
    EXPECT_EQ(eventsBetween(run, 0, 0.001),
              (std::vector<std::string>{"out 03FC 01", "dtr on", "in 03FE 20", "in 0021 B8",
                                        "out 0021 A8"}));
    EXPECT_EQ(run.screen(0), menuScreen);
}

TEST(DsrWait, DsrComingOnAfterTheTenthPollIsSeenAtTheEleventh) {
    const ScenarioRun run = runScenario("0 dsr off\n2.2 dsr on\n2.5 dump\n3 key F10\n", traced);
    const auto polls = dsrPolls(run);
    ASSERT_EQ(polls.size(), 11u);
    for (std::size_t i = 0; i < polls.size(); ++i) {
        SCOPED_TRACE(polls[i]);
        const unsigned status = std::stoul(polls[i].substr(polls[i].size() - 2), nullptr, 16);
        EXPECT_EQ((status & pc::msr::dsr) != 0, i == 10);
        // Between two polls: one delay of 65536 loop iterations, about 0.2334 s.
        if (i > 0) {
            const double gap = timeOf(polls[i]) - timeOf(polls[i - 1]);
            EXPECT_GT(gap, 0.23342);
            EXPECT_LT(gap, 0.23346);
        }
    }
    EXPECT_GT(timeOf(polls[10]), 2.2);
    EXPECT_EQ(run.screen(0), menuScreen);
}

TEST(DsrWait, TimesOutAfter22PollsAndRetriesBelowOnAnyKeyUntilEsc) {
    // F1 answers the first prompt; Esc ends at the second.
    const ScenarioRun run = runScenario(
        "0 dsr off\n5.1 dump\n5.2 dump\n6 key F1\n11 dump\n11.2 dump\n13 key Esc\n", traced);

    // The prompt comes after the 22nd poll's own delay, not right after the poll.
    const auto polls = dsrPolls(run);
    ASSERT_EQ(polls.size(), 44u);
    EXPECT_LT(timeOf(polls[21]), 5.1);
    EXPECT_EQ(run.screen(0), screenWith({}));
    EXPECT_EQ(run.screen(1), screenWith({{1, timeOutFirst}, {2, timeOutSecond}}));
    EXPECT_EQ(run.cursor(1), "cursor 3 0");

    // The key starts a new cycle of 22 polls at once; MCR is not written again.
    EXPECT_GE(timeOf(polls[22]), 6.0);
    EXPECT_LT(timeOf(polls[22]), 6.001);
    EXPECT_EQ(run.eventsNamed({"out"}), std::vector<std::string>{"0.000054 out 03FC 01"});
    EXPECT_EQ(run.screen(2), run.screen(1));
    EXPECT_EQ(
        run.screen(3),
        screenWith({{1, timeOutFirst}, {2, timeOutSecond}, {4, timeOutFirst}, {5, timeOutSecond}}));

    // Esc ends the run there and then: the prompt stays, DTR is only dropped by the power-off
    // that follows the end.
    EXPECT_EQ(eventsBetween(run, 11.3), (std::vector<std::string>{"exit", "dtr off", "screen"}));
    EXPECT_EQ(timeOf(run.eventsNamed({"exit"}).at(0)), 13.0);
    EXPECT_EQ(run.screen(), run.screen(3));
    EXPECT_EQ(run.cursor(), "cursor 6 0");
}

TEST(DsrWait, KeysTypedDuringACycleDoNotAnswerThePrompt) {
    // Esc, a letter and F1 typed while the polls run are thrown away by the prompt, which then
    // waits; the 'a' typed at the prompt retries, and DSR arrives during that cycle.
    const ScenarioRun run = runScenario(
        "0 dsr off\n1 type \\ex\n2 key F1\n8 dump\n9 key a\n9.5 dsr on\n10 dump\n", traced);
    const auto polls = dsrPolls(run);
    ASSERT_EQ(polls.size(), 22u + 4u);
    EXPECT_LT(timeOf(polls[21]), 5.0);
    EXPECT_GE(timeOf(polls[22]), 9.0);
    EXPECT_EQ(run.screen(0), screenWith({{1, timeOutFirst}, {2, timeOutSecond}}));
    EXPECT_EQ(run.screen(1), menuScreen);
    EXPECT_TRUE(run.eventsNamed({"exit"}).empty());
}

TEST(Shutdown, UndoesStartUpInOrderAndClearsTheScreen) {
    struct Case {
        const char* what;
        std::string scenario;
        double f10;
    };
    const Case cases[] = {
        // The receive interrupt is switched off although no mode ever ran.
        {"F10 at the first menu", "0.5 key F10\n", 0.5},
        {"F10 after a mode", "0.5 key F1\n1 key F10\n1.5 key F10\n", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScenarioRun run = runScenario(c.scenario, traced);
        EXPECT_EQ(
            eventsBetween(run, c.f10),
            (std::vector<std::string>{"out 03F9 00", "in 03FC 01", "out 03FC 01", "in 0021 A8",
                                      "out 0021 B8", "out 03FC 00", "dtr off", "exit", "screen"}));
        EXPECT_EQ(run.end, pc::Machine::RunEnd::programEnded);
        EXPECT_EQ(run.screen(), screenWith({}));
        EXPECT_EQ(run.cursor(), "cursor 0 0");
    }
}

TEST(Shutdown, GivesBackTheReceiveVectorThatWasThereBeforeStartUp) {
    const auto receiveVector = [](const pc::Machine& machine) {
        return pc::FarPointer{machine.peekWord(0, 0x0C * 4 + 2), machine.peekWord(0, 0x0C * 4)};
    };
    pc::Machine machine;
    std::vector<pc::FarPointer> seen;
    line::ScriptedTerminalUnit unit(
        line::parseScenario("0 dump\n0.5 key F1\n0.7 dump\n1 key F10\n1.5 key F10\n", "v.scn"),
        [&](pc::Machine& m) { seen.push_back(receiveVector(m)); });
    machine.addEventSource(&unit);
    ASSERT_EQ(machine.run([](pc::Machine& m) { control::runProgramWith(m, {}); }),
              pc::Machine::RunEnd::programEnded);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[1], seen[0]);  // the program's handler while a mode runs
    EXPECT_EQ(receiveVector(machine), seen[0]);
}

}  // namespace
