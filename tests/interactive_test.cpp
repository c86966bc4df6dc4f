// The real binary in a real terminal: tmux runs rtty in a pane of a given size, keys go in with
// send-keys, and the pane is compared with the machine's own screen dumps in --log. Each test
// has a tmux server of its own. These are the checks that only a real terminal can make: the
// program starts and ends in it, keys reach the program, a signal ends it with its status, a
// resize is followed, and the terminal is given back as it was. What is drawn is checked on
// frames, in milliseconds, by the host_* tests. The machine's clock is the host's here, so
// these tests take seconds; their waits poll the pane with generous limits and never assert
// on wall time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "afsk_signal.h"
#include "station_text.h"
#include "support/rigctld.h"
#include "support/scenario_run.h"
#include "support/test_directory.h"
#include "support/tmux_session.h"
#include "tu/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScenarioRun;
using testing_support::shellQuoted;
using testing_support::TmuxSession;
using testing_support::waitUntil;

constexpr const char* functionKeyLine = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END";
constexpr const char* menuEnd = "F10: END Program";
constexpr const char* exitLine = "rtty exited with ";

// The pane's terminal state that nothing the program shows may change.
constexpr const char* terminalState =
    "title=#{pane_title} alternate=#{alternate_on} cursor=#{cursor_flag} insert=#{insert_flag} "
    "keypad-cursor=#{keypad_cursor_flag} keypad=#{keypad_flag} mouse=#{mouse_any_flag} "
    "wrap=#{wrap_flag} origin=#{origin_flag}";

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// Rows 0-24 of a capture, as the PC's screen rows without trailing blanks.
std::vector<std::string> pcRows(const std::vector<std::string>& rows) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < 25; ++i)
        result.push_back(i < rows.size() ? trimmed(rows[i]) : std::string());
    return result;
}

std::vector<std::string> nonBlank(const std::vector<std::string>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows)
        if (!trimmed(row).empty()) result.push_back(trimmed(row));
    return result;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows)
        text += "|" + row + "\n";
    return text;
}

int dumpCount(const ScenarioRun& run) {
    int count = 0;
    for (const auto& line : run.lines())
        if (line.size() > 7 && line.ends_with(" screen")) ++count;
    return count;
}

// Whether one of the log's screen dumps shows exactly these rows and this cursor.
bool machineShowed(const ScenarioRun& run, const std::vector<std::string>& rows,
                   const std::string& cursor) {
    for (int n = 0; n < dumpCount(run); ++n) {
        if (pcRows(run.screen(n)) == pcRows(rows) && run.cursor(n) == cursor) return true;
    }
    return false;
}

// A scenario built from events in any order; its text lists them by time.
class Script {
  public:
    Script& at(double seconds, const std::string& event) {
        events_.emplace_back(seconds, event);
        return *this;
    }
    // Received characters at `spacing` seconds from `start`.
    Script& received(double start, double spacing, const std::vector<int>& codes) {
        char event[16];
        for (std::size_t i = 0; i < codes.size(); ++i) {
            std::snprintf(event, sizeof event, "rx %02X", codes[i]);
            at(start + spacing * static_cast<double>(i), event);
        }
        return *this;
    }
    // Screen dumps every quarter second, so that a screen that stays half a second is logged.
    Script& dumpsEveryQuarterSecond(int untilSecond) {
        for (int i = 1; i <= untilSecond * 4; ++i)
            at(i / 4.0, "dump");
        return *this;
    }
    std::string text() const {
        auto events = events_;
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string script;
        char time[32];
        for (const auto& [seconds, event] : events) {
            std::snprintf(time, sizeof time, "%.3f ", seconds);
            script += time + event + "\n";
        }
        return script;
    }

  private:
    std::vector<std::pair<double, std::string>> events_;
};

// Lets the machine's next quarter-second dump catch the screen that the pane shows now.
void letTheMachineDump() {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// Each test runs rtty in a directory of its own, behind a shell that shows "before rtty",
// waits for Enter (so the pane's state can be taken before rtty touches it) and afterwards
// shows rtty's exit status on the normal screen.
class InteractiveTerminal : public testing::Test {
  protected:
    void write(const std::string& name, const std::string& text) const {
        testDirectory_.write(name, text);
    }
    std::string contents(const std::string& name) const { return testDirectory_.contents(name); }
    ScenarioRun log() const { return ScenarioRun{contents("log"), {}}; }

    // `environment`: variables set for rtty alone, as "TERM=vt100".
    std::unique_ptr<TmuxSession> start(int columns, int rows, const std::string& arguments,
                                       const std::string& environment = "") {
        const std::string command = "printf 'before rtty\\n'; read go; " +
                                    (environment.empty() ? "" : "env " + environment + " ") +
                                    shellQuoted(RTTY_BINARY) + " --no-sound " + arguments +
                                    "; echo \"" + exitLine + "$?\"; exec sleep 3600";
        auto session = std::make_unique<TmuxSession>(columns, rows, directory_.string(), command);
        if (!session->waitForText("before rtty")) {
            ADD_FAILURE() << "the shell in the pane did not start:\n" << session->picture();
        }
        stateBefore_ = session->display(terminalState);
        session->sendKeys({"Enter"});
        return session;
    }

    // rtty's exit status as the shell showed it, once rtty has ended.
    static std::optional<int> exitStatus(const TmuxSession& session, double seconds = 10) {
        std::optional<int> status;
        waitUntil(
            [&] {
                for (const auto& row : session.rows(true)) {
                    if (row.starts_with(exitLine))
                        status = std::stoi(row.substr(std::string_view(exitLine).size()));
                }
                return status.has_value();
            },
            seconds);
        return status;
    }

    // The rows that rtty left on the normal screen: between the shell's two lines.
    static std::vector<std::string> rowsLeftByRtty(const TmuxSession& session) {
        std::vector<std::string> rows;
        bool inside = false;
        for (const auto& row : session.rows(true)) {
            if (row.starts_with(exitLine)) break;
            if (inside) rows.push_back(row);
            if (row == "before rtty") inside = true;
        }
        return nonBlank(rows);
    }

    testing_support::TestDirectory testDirectory_;
    const fs::path& directory_ = testDirectory_.path();
    std::string stateBefore_;  // the pane's terminal state, title included, before rtty started
};

TEST_F(InteractiveTerminal, StartsShowsTheMachineScreenAndPanelTakesKeysAndEndsCleanly) {
    write("dumps.scn", Script().dumpsEveryQuarterSecond(60).text());
    auto pane = start(80, 26, "--script dumps.scn --log log");

    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    const auto [menu, menuCursor] = pane->rowsAndCursor();
    EXPECT_EQ(menuCursor, "cursor 12 16");
    letTheMachineDump();

    pane->sendKeys({"F1"});
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = pane->rows();
        return rows.size() == 26 && trimmed(rows[24]) == functionKeyLine &&
               rows[25].find("45.00 5N1.5") != std::string::npos;
    })) << pane->picture();
    for (const char* light : {"DTR", "PTT", "BRK", "DSR", "RX", "TX"})
        EXPECT_NE(pane->rows()[25].find(light), std::string::npos) << light;

    // Ctrl+C is the key 03h: in ASCII transmit mode it is echoed and sent, and rtty goes on.
    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F3"});
    ASSERT_TRUE(pane->waitForText("110.03 7S2")) << pane->picture();
    pane->sendKeys({"F5"});
    ASSERT_TRUE(pane->waitForText("Transmitting...")) << pane->picture();
    // Control codes echoed on the PC's screen are glyphs to the terminal: Ctrl+C, then shift
    // out (Ctrl+N), Esc and bell, which a terminal would act on, each awaited before the next.
    const std::string stateInCurses = pane->display(terminalState);
    std::string echoed;
    for (const auto& [key, glyph] : {std::pair{"C-c", "♥"}, std::pair{"C-n", "♫"},
                                     std::pair{"Escape", "←"}, std::pair{"C-g", "•"}}) {
        pane->sendKeys({key});
        echoed += glyph;
        ASSERT_TRUE(pane->waitForText(echoed)) << key << "\n" << pane->picture();
    }
    EXPECT_EQ(pane->display(terminalState), stateInCurses);
    // Ctrl+J is a line feed alone: echoed (the cursor goes a row down) and sent without a CR.
    const std::string beforeLineFeed = pane->rowsAndCursor().second;
    pane->sendKeys({"C-j"});
    ASSERT_TRUE(waitUntil([&] { return pane->rowsAndCursor().second != beforeLineFeed; }))
        << pane->picture();
    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText("Receiving...")) << pane->picture();

    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F10"});
    EXPECT_EQ(exitStatus(*pane), 0) << pane->picture();
    // The shutdown cleared the PC's screen, so rtty leaves no rows; the normal screen is back.
    EXPECT_EQ(rowsLeftByRtty(*pane), std::vector<std::string>{});
    EXPECT_EQ(pane->display(terminalState), stateBefore_);

    const ScenarioRun run = log();
    EXPECT_TRUE(machineShowed(run, menu, menuCursor)) << "the pane's menu:\n" << joined(menu);
    const auto lineEvents = run.eventsNamed({"line"});
    ASSERT_EQ(lineEvents.size(), 2u) << run.log;
    EXPECT_TRUE(lineEvents[0].ends_with(" line 45.00 5N1.5"));
    EXPECT_TRUE(lineEvents[1].ends_with(" line 110.03 7S2"));
    std::vector<std::string> sent;
    for (const auto& event : run.eventsNamed({"tx"}))
        sent.push_back(event.substr(event.find(' ') + 1));
    EXPECT_EQ(sent, (std::vector<std::string>{"tx 03", "tx 0E", "tx 1B", "tx 07", "tx 0A"}));
    const auto ending = run.eventsNamed({"dtr", "exit"});
    ASSERT_GE(ending.size(), 2u);
    EXPECT_TRUE(ending[ending.size() - 2].ends_with(" dtr off"));
    EXPECT_TRUE(ending.back().ends_with(" exit"));
}

// A stop from outside (SIGTSTP; Ctrl+Z is a key) gives the shell the terminal as it was, the
// alternate screen left and the modes back, and `fg` takes it again with the screen whole. The
// pane runs an interactive shell here, whose job control stops rtty's process group.
TEST_F(InteractiveTerminal, SigtstpGivesTheTerminalBackAndFgTakesItAgain) {
    auto pane = std::make_unique<TmuxSession>(80, 26, directory_.string(),
                                              "PS1='ready> ' exec bash --norc --noprofile -i");
    ASSERT_TRUE(pane->waitForText("ready>")) << pane->picture();
    pane->paste("stty -a > before; " + shellQuoted(RTTY_BINARY) + " --no-sound\r");
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pid_t rtty = 0;
    const int shell = pane->panePid();
    std::ifstream(std::string("/proc/") + std::to_string(shell) + "/task/" + std::to_string(shell) +
                  "/children") >>
        rtty;
    ASSERT_GT(rtty, 0);
    ASSERT_EQ(kill(rtty, SIGTSTP), 0);
    ASSERT_TRUE(pane->waitForText("Stopped")) << pane->picture();
    EXPECT_EQ(pane->display("#{alternate_on}"), "0");
    pane->paste("stty -a > during; fg\r");
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    EXPECT_EQ(pane->display("#{alternate_on}"), "1");
    EXPECT_EQ(contents("during"), contents("before")) << "the shell got the terminal raw";
    pane->sendKeys({"F10"});
    ASSERT_TRUE(waitUntil([&] { return pane->display("#{alternate_on}") == "0"; }))
        << pane->picture();
}

TEST_F(InteractiveTerminal, At40ColumnsTheWidthMessageStaysReadableAfterTheEnd) {
    auto pane = start(40, 26, "--log log");

    ASSERT_EQ(exitStatus(*pane), 0) << pane->picture();
    const auto left = rowsLeftByRtty(*pane);
    std::string message;
    for (const auto& row : left)
        message += row;
    EXPECT_EQ(message, "Your display must be configured for 80 column width.") << joined(left);
    EXPECT_EQ(left, nonBlank(log().screen(-1)));
    EXPECT_EQ(pane->display(terminalState), stateBefore_);
}

// A rig that does not answer never holds up the terminal: keys and the screen go on while
// every call to it waits, and the panel says so. (With the rig's calls on the machine's loop,
// each key waited out the call's 30 s.) The bound is generous for a loaded machine; the figure
// by hand is under 0.1 s.
TEST_F(InteractiveTerminal, AFrozenRigctldLeavesTheTerminalResponsive) {
    if (!testing_support::rigctldInstalled()) GTEST_SKIP() << "rigctld is not installed";
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    auto pane = start(80, 26, "--audio-out out.wav --ptt cat:2:" + rig.address());
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F1"});
    ASSERT_TRUE(pane->waitForText(functionKeyLine)) << pane->picture();
    kill(rig.pid(), SIGSTOP);
    const auto answered = [&](const std::vector<std::string>& keys, const std::string& shown) {
        const auto sent = std::chrono::steady_clock::now();
        pane->sendKeys(keys);
        return pane->waitForText(shown, 3) &&
               std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(1500);
    };
    EXPECT_TRUE(answered({"F5"}, "Transmitting...")) << pane->picture();
    EXPECT_TRUE(answered({"R", "Y"}, "RY")) << pane->picture();
    EXPECT_TRUE(pane->waitForText("CAT LOST", 5)) << pane->picture();
    EXPECT_TRUE(answered({"F10"}, "Receiving...")) << pane->picture();
    kill(rig.pid(), SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.ptt(), "0") << "the key asked of the stopped rigctld was carried out";
    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F10"});
    EXPECT_EQ(exitStatus(*pane), 0) << pane->picture();
}

TEST_F(InteractiveTerminal, SigtermWhileTransmittingReleasesRtsAndDtrAndExitsWith143) {
    auto pane = start(80, 26, "--log log");
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F1"});
    ASSERT_TRUE(pane->waitForText(functionKeyLine)) << pane->picture();
    pane->sendKeys({"F5"});
    ASSERT_TRUE(pane->waitForText("Transmitting...")) << pane->picture();

    // rtty is the only child of the pane's shell.
    const int shell = pane->panePid();
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    pid_t rtty = 0;
    ASSERT_TRUE(children >> rtty);
    ASSERT_EQ(kill(rtty, SIGTERM), 0);

    EXPECT_EQ(exitStatus(*pane), 143) << pane->picture();
    EXPECT_EQ(pane->display(terminalState), stateBefore_);
    const auto signals = log().eventsNamed({"dtr", "rts", "break", "exit"});
    ASSERT_GE(signals.size(), 4u) << log().log;
    const std::vector<std::string> tail(signals.end() - 3, signals.end());
    ASSERT_TRUE(tail[0].ends_with(" rts on")) << log().log;
    EXPECT_TRUE(tail[1].ends_with(" rts off")) << log().log;
    EXPECT_TRUE(tail[2].ends_with(" dtr off")) << log().log;
}

// A received line goes into the transcript, and the write fails: the panel says so while rtty
// runs, and standard error once the terminal is given back.
TEST_F(InteractiveTerminal, AFailedWriteShowsInThePanelAndIsToldAfterTheEnd) {
    write("lines.scn",
          Script().at(0.5, "key F1").received(1, 0.2, {0x03, 0x08, 0x02, 0x03}).text());
    const struct {
        const char* arguments;
        const char* shown;
        const char* told;
    } cases[] = {
        {"--transcript /dev/full", "TRANSCRIPT WRITE FAILED",
         "rtty: /dev/full: cannot write the transcript"},
        // The contact log's header is its first write, as the run starts.
        {"--adif /dev/full", "ADIF LOG WRITE FAILED", "rtty: /dev/full: cannot write the ADIF log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto pane = start(80, 26, std::string("--script lines.scn ") + c.arguments);
        ASSERT_TRUE(pane->waitForText(c.shown)) << pane->picture();
        ASSERT_TRUE(pane->waitForText(functionKeyLine)) << pane->picture();
        pane->sendKeys({"F10"});
        ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
        pane->sendKeys({"F10"});
        EXPECT_EQ(exitStatus(*pane), 3) << pane->picture();
        std::string left;
        for (const auto& row : rowsLeftByRtty(*pane))
            left += row;
        EXPECT_NE(left.find(c.told), std::string::npos) << left;
        EXPECT_EQ(pane->display(terminalState), stateBefore_);
    }
}

TEST_F(InteractiveTerminal, F10AndAStopSignalGetAheadOfAPasteAndThePanelSaysWhatWasLost) {
    auto pane = start(80, 26, "--log log");
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F1"});
    ASSERT_TRUE(pane->waitForText(functionKeyLine)) << pane->picture();
    pane->sendKeys({"F5"});
    ASSERT_TRUE(pane->waitForText("Transmitting...")) << pane->picture();

    // 10,000 letters: minutes on the air at 45 baud, and more than the type-ahead holds. The
    // terminal may hand a paste over in any number of reads (here five pastes at least), each
    // refused in part and logged on its own; the panel adds them up. At most the 2000 keys waiting
    // and the 15 of the PC's buffer are taken, and a few more as the program sends while the paste
    // comes in.
    std::string paste;
    for (int i = 0; i < 5000; ++i)
        paste += "RY";
    for (std::size_t part = 0; part < paste.size(); part += 2000)
        pane->paste(paste.substr(part, 2000));
    ASSERT_TRUE(pane->waitForText("paste cut: ")) << pane->picture();
    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText("Receiving...")) << pane->picture();

    // RTS dropped within a second of F10, which was pressed a quarter second before what it
    // dropped was said.
    ASSERT_TRUE(waitUntil([&] { return log().eventsNamed({"rts"}).size() == 2; })) << log().log;
    const auto events = log().eventsNamed({"rts", "keys"});
    ASSERT_GE(events.size(), 4u) << log().log;
    EXPECT_TRUE(events.front().ends_with(" rts on")) << events.front();
    std::size_t refused = 0;
    for (std::size_t i = 1; i + 2 < events.size(); ++i) {
        const auto at = events[i].find(" keys refused ");
        ASSERT_NE(at, std::string::npos) << events[i];
        refused += std::stoul(events[i].substr(at + 14));
    }
    EXPECT_LE(refused, 7985u);
    EXPECT_GE(refused, 7900u);
    const std::string dropped = events[events.size() - 2];
    EXPECT_NE(dropped.find(" keys dropped "), std::string::npos) << dropped;
    EXPECT_TRUE(events.back().ends_with(" rts off")) << events.back();
    const double f10 = testing_support::timeOf(dropped) - 0.25;
    EXPECT_LT(testing_support::timeOf(events.back()) - f10, 1.0) << log().log;
    EXPECT_TRUE(pane->waitForText(std::to_string(refused) + " keys refused, "))
        << pane->picture() << log().log;

    // A stop signal with a paste waiting ends the run at once, the transmitter released.
    pane->sendKeys({"F5"});
    ASSERT_TRUE(waitUntil([&] { return log().eventsNamed({"rts"}).size() == 3; }))
        << pane->picture();
    pane->paste(paste);
    ASSERT_TRUE(waitUntil([&] {
        return log().eventsNamed({"rts", "keys"}).back().find(" keys refused ") !=
               std::string::npos;
    })) << log().log;
    const int shell = pane->panePid();
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    pid_t rtty = 0;
    ASSERT_TRUE(children >> rtty);
    ASSERT_EQ(kill(rtty, SIGTERM), 0);
    EXPECT_EQ(exitStatus(*pane), 143) << pane->picture();
    const auto rts = log().eventsNamed({"rts"});
    ASSERT_EQ(rts.size(), 4u) << log().log;
    EXPECT_TRUE(rts[3].ends_with(" rts off"));
    EXPECT_LT(log().eventsNamed({"tx"}).size(), 100u) << "the pastes were not sent";
}

TEST_F(InteractiveTerminal, ATooSmallWindowShowsANoticeAndTheScreenReturnsWithoutAKey) {
    // "LINE A" CR LF, "LINE B" CR LF, ... one line a second from 2 s on, while the window is
    // too small as well.
    const int letters[] = {0x03, 0x19, 0x0E, 0x09, 0x01, 0x0D, 0x1A, 0x14, 0x06, 0x0B,
                           0x0F, 0x12, 0x1C, 0x0C, 0x18, 0x16, 0x17, 0x0A, 0x05, 0x10};
    Script script;
    for (int i = 0; i < 20; ++i)
        script.received(2.0 + i, 0.125, {0x12, 0x06, 0x0C, 0x01, 0x04, letters[i], 0x08, 0x02});
    write("lines.scn", script.text());
    auto pane = start(80, 26, "--script lines.scn --transcript transcript");
    const auto lineName = [](int i) { return std::string("LINE ") + static_cast<char>('A' + i); };

    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"F1"});
    ASSERT_TRUE(pane->waitForText(lineName(1), 15)) << pane->picture();

    pane->resize(70, 20);
    ASSERT_TRUE(pane->waitForText("rtty needs a terminal of at least 80x25 (this one is 70x20)"))
        << pane->picture();
    // The machine goes on receiving meanwhile; the transcript shows it, the pane does not.
    int seen = 1;
    while (seen < 19 && contents("transcript").find(lineName(seen + 1)) != std::string::npos)
        ++seen;
    const std::string later = lineName(seen + 2);
    ASSERT_TRUE(waitUntil([&] {
        return contents("transcript").find(later + "\n") != std::string::npos;
    })) << contents("transcript");
    EXPECT_FALSE(pane->showsText("LINE")) << pane->picture();
    // From one size too small to another: the notice says the new one.
    pane->resize(60, 22);
    ASSERT_TRUE(pane->waitForText("rtty needs a terminal of at least 80x25 (this one is 60x22)"))
        << pane->picture();

    pane->resize(80, 26);
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = pane->rows();
        return pane->showsText(later) && rows.size() == 26 &&
               trimmed(rows[24]) == functionKeyLine &&
               rows[25].find("45.00 5N1.5") != std::string::npos;
    })) << pane->picture();
    EXPECT_FALSE(pane->showsText("rtty needs a terminal")) << pane->picture();
}

}  // namespace

namespace {

TEST_F(InteractiveTerminal, OnAVt100Of80x24CtrlBracketAndDigitsGiveTheFunctionKeys) {
    auto pane = start(80, 24, "", "TERM=vt100 LC_ALL=C");
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    // The compact panel on the blank row above the function keys, the prompt in it.
    pane->sendKeys({"C-]"});
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = pane->rows();
        return rows.size() == 24 && rows[22].find("DTR") != std::string::npos &&
               rows[22].find("Ctrl+] 1-9") != std::string::npos;
    })) << pane->picture();
    pane->sendKeys({"1"});
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = pane->rows();
        return rows.size() == 24 && trimmed(rows[23]) == functionKeyLine &&
               rows[22].starts_with("45Bd DTR");
    })) << "the function-key line on the last of 24 rows, the panel above it\n"
        << pane->picture();
    // A letter while receiving is refused by the program, and the panel says that F5
    // transmits; with no audio out and no serial device, F5 has nothing to send on.
    const auto panelSays = [&](const std::string& text) {
        return waitUntil([&] {
            const auto rows = pane->rows();
            return rows.size() == 24 && rows[22].find(text) != std::string::npos;
        });
    };
    pane->sendKeys({"x"});
    ASSERT_TRUE(panelSays("receiving: F5")) << pane->picture();
    // F5 and F10 as xterm sends them, which the vt100 entry does not name, are known too.
    pane->sendKeys({"F5"});
    ASSERT_TRUE(pane->waitForText("Transmitting...")) << pane->picture();
    EXPECT_TRUE(panelSays("no transmitter: --audio-out or --line")) << pane->picture();
    pane->sendKeys({"F10"});
    ASSERT_TRUE(pane->waitForText("Receiving...")) << pane->picture();
    pane->sendKeys({"C-]", "0"});
    ASSERT_TRUE(pane->waitForText(menuEnd)) << pane->picture();
    pane->sendKeys({"C-]", "0"});
    EXPECT_EQ(exitStatus(*pane), 0) << pane->picture();
}

TEST_F(InteractiveTerminal, ASignalOffTheTonesIsHintedOnThePanelAndCtrlBracketATakesIt) {
    // A station at 1500/1670 Hz while the tones are set at 2125: nothing decodes, the panel of
    // an 80x24 terminal says where the signal is, and Ctrl+] A finds it.
    channel::SignalSettings signal;
    signal.markHz = 1500;
    signal.leadSeconds = 0.5;
    std::vector<float> audio =
        channel::afskSignal(channel::murrayCodesOf("RYRYRYRY DE K1ABC K1ABC PSE K\n"), signal);
    for (float& sample : audio)
        sample *= 0.3f;
    tu::WavWriter((directory_ / "signal.wav").string(), 8000).write(audio);
    auto pane = start(80, 24, "--tu afsk --audio-in signal.wav --mode 45");
    const auto panel = [&] {
        const auto rows = pane->rows();
        return rows.size() == 24 ? rows[22] : std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return panel().find("Ctrl+] A") != std::string::npos; }))
        << pane->picture();
    EXPECT_NE(panel().find("signal 1"), std::string::npos) << panel();
    pane->sendKeys({"C-]", "a"});
    ASSERT_TRUE(pane->waitForText("K1ABC PSE K")) << pane->picture();
    EXPECT_NE(panel().find("AUTO"), std::string::npos) << panel();
    pane->sendKeys({"F10", "F10"});
    EXPECT_EQ(exitStatus(*pane), 0) << pane->picture();
}

TEST_F(InteractiveTerminal, ADumbTerminalIsRefusedWithItsReason) {
    auto pane = start(80, 26, "", "TERM=dumb");
    EXPECT_EQ(exitStatus(*pane), 2) << pane->picture();
    EXPECT_TRUE(pane->showsText("cannot place the cursor")) << pane->picture();
}

}  // namespace

namespace {

using namespace std::chrono_literals;

constexpr const char* f1 = "\033OP";
constexpr const char* f5 = "\033[15~";
constexpr const char* f10 = "\033[21~";

// rtty on a pseudo-terminal of the test's own, whose output the test reads or stops reading:
// a terminal that stops reading, as a stopped client or a dead link does. Keys and resizes go
// in through the master; the terminal's modes are read on a descriptor of the slave kept open.
class UnreadTerminal : public testing::Test {
  protected:
    void SetUp() override {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 26;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    }
    // Runs rtty on the pseudo-terminal with `--no-sound --log log` and these arguments.
    void start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {RTTY_BINARY, "--no-sound", "--log", "log"});
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            if (chdir(directory_.path().c_str()) != 0) _exit(126);
            dup2(slave_, STDIN_FILENO);
            dup2(slave_, STDOUT_FILENO);
            std::freopen("stderr.txt", "w", stderr);
            setenv("TERM", "xterm", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            std::vector<char*> argv;
            for (auto& a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(RTTY_BINARY, argv.data());
            _exit(127);
        }
    }
    // The menu, F1 and F5: keyed, the terminal read all along.
    void keyUp() {
        ASSERT_TRUE(waitFor([&] { return shown_.find("F10: END Program") != std::string::npos; },
                            true, 10s))
            << shown_;
        type(f1);
        ASSERT_TRUE(waitFor([&] { return !logged({"line"}).empty(); }, true, 10s));
        type(f5);
        ASSERT_TRUE(waitFor([&] { return !logged({"rts"}).empty(); }, true, 10s));
    }
    void TearDown() override {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }

    // Reads what rtty wrote since the last call.
    std::string read() {
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        shown_ += text;
        return text;
    }
    // Types `keys` as far as the terminal takes them now.
    void type(const std::string& keys) const {
        [[maybe_unused]] const auto n = ::write(master_, keys.data(), keys.size());
    }
    void resize(int columns, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    std::vector<std::string> logged(std::initializer_list<std::string_view> names) const {
        return ScenarioRun{directory_.contents("log"), {}}.eventsNamed(names);
    }
    // Waits for `done`, reading the terminal meanwhile or not, and doing `meanwhile` each 20 ms.
    bool waitFor(
        const std::function<bool()>& done, bool reading, std::chrono::seconds limit,
        const std::function<void()>& meanwhile = [] {}) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (reading) read();
            meanwhile();
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::optional<int> exitStatus(std::chrono::seconds limit, bool reading) {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, reading, limit))
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Keys typed and the window resized, over and over: what the stopped terminal is given.
    std::function<void()> flood(bool keys) {
        return [this, keys] {
            if (keys) type("RYRYRYRYRYRYRYRYRYRY");
            big_ = !big_;
            resize(big_ ? 100 : 80, big_ ? 30 : 26);
        };
    }

    testing_support::TestDirectory directory_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    termios before_{};
    std::string shown_;
    bool big_ = false;
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// Keyed, with a terminal that takes nothing and is flooded with keys and resizes: the loop goes
// on, the stall is told in the log, F10 unkeys as fast as ever; once the terminal reads again
// the screen is drawn whole. A run that ends while the terminal still takes nothing ends
// anyway, the terminal's modes given back. (With ncurses on the terminal itself, the loop sat
// in a write from the first full buffer on, and F10 did nothing until the terminal read.)
TEST_F(UnreadTerminal, F10UnkeysTheRunGoesOnAndTheScreenIsRedrawnWhenItReadsAgain) {
    start();
    keyUp();

    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return !logged({"terminal"}).empty(); }, false, 15s, flood(true)))
        << "no stall told";
    const auto stalled = std::chrono::steady_clock::now();
    type(f10);
    ASSERT_TRUE(waitFor([&] { return logged({"rts"}).size() == 2; }, false, 5s, flood(false)))
        << "F10 did not unkey while the terminal took nothing";
    const auto unkeyed = std::chrono::steady_clock::now();
    // As fast as with a terminal that reads: within a second of F10, which was pressed a
    // quarter second before the keys it dropped were logged.
    const auto events = logged({"rts", "keys"});
    ASSERT_TRUE(events.back().ends_with(" rts off")) << events.back();
    const auto dropped = std::find_if(events.begin(), events.end(), [](const std::string& e) {
        return e.find(" keys dropped ") != std::string::npos;
    });
    ASSERT_NE(dropped, events.end());
    EXPECT_LT(testing_support::timeOf(events.back()) - (testing_support::timeOf(*dropped) - 0.25),
              1.0);
    std::printf("stall told %.2f s after the terminal stopped reading; F10 unkeyed in %.2f s\n",
                std::chrono::duration<double>(stalled - stopped).count(),
                std::chrono::duration<double>(unkeyed - stalled).count());

    // Read again: the screen is drawn whole, and the stall said.
    resize(80, 26);
    const std::size_t resumed = shown_.size();
    ASSERT_TRUE(waitFor([&] { return logged({"terminal"}).size() == 2; }, true, 5s));
    EXPECT_TRUE(logged({"terminal"})[0].ends_with(" terminal output stalled"));
    EXPECT_TRUE(logged({"terminal"})[1].ends_with(" terminal output resumed"));
    ASSERT_TRUE(waitFor(
        [&] {
            return shown_.find("Receiving...", resumed) != std::string::npos &&
                   shown_.find("output stalled: redrawn", resumed) != std::string::npos;
        },
        true, 5s))
        << shown_.substr(resumed);

    // Ends while it takes nothing again: the end waits a bounded time for it.
    ASSERT_TRUE(
        waitFor([&] { return logged({"terminal"}).size() == 3; }, false, 15s, flood(false)));
    type(f10);
    std::this_thread::sleep_for(300ms);
    type(f10);
    EXPECT_EQ(exitStatus(10s, false), 0) << directory_.contents("stderr.txt");
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(sameModes(after, before_)) << "the terminal's modes were not given back";
    EXPECT_NE(logged({"exit"}).size(), 0u);
}

// A transmitter keyed while the terminal stalls is released, as behind a stalled log, and the
// panel says why once the terminal reads again; the run goes on.
TEST_F(UnreadTerminal, AStallWhileKeyedReleasesTheRig) {
    if (!testing_support::rigctldInstalled()) GTEST_SKIP() << "rigctld is not installed";
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    start({"--audio-out", "out.wav", "--ptt", "cat:2:" + rig.address()});
    keyUp();
    ASSERT_TRUE(waitFor([&] { return rig.ptt() == "1"; }, true, 5s));
    ASSERT_TRUE(waitFor([&] { return rig.ptt() == "0"; }, false, 15s, flood(false)))
        << "still keyed behind a terminal that takes nothing";
    EXPECT_EQ(logged({"terminal"}).size(), 1u);
    resize(80, 26);
    ASSERT_TRUE(waitFor(
        [&] { return shown_.find("PTT RELEASED: the terminal stalled") != std::string::npos; },
        true, 5s))
        << shown_;
    type(f10);
    std::this_thread::sleep_for(300ms);
    type(f10);
    std::this_thread::sleep_for(300ms);
    type(f10);
    EXPECT_EQ(exitStatus(10s, true), 0) << directory_.contents("stderr.txt");
    EXPECT_EQ(rig.ptt(), "0");
}

}  // namespace
