// The terminal loop in receive mode as the operator meets it: which keys sound the alert tone
// and which are dropped in silence, the tone itself, typing that goes nowhere, and F10 back to
// the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "support/scenario_run.h"

namespace {

using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::timeOf;
using testing_support::trimmed;

constexpr app::MachineSettings traced{80, true, true};

// 16384 iterations of 17 clock cycles at 4.7727 MHz, and the port write that ends the tone.
constexpr double toneSeconds = (16384.0 * 17 + 12) / 4'772'727.27;

std::string eventOf(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

// The log holds exactly `beeps` tones of 1165 Hz, each as long as the busy-wait.
void expectBeeps(const ScenarioRun& run, int beeps) {
    const auto speaker = run.eventsNamed({"speaker"});
    ASSERT_EQ(speaker.size(), 2u * beeps);
    for (std::size_t i = 0; i < speaker.size(); i += 2) {
        EXPECT_EQ(eventOf(speaker[i]), "speaker on 1165");
        EXPECT_EQ(eventOf(speaker[i + 1]), "speaker off");
        EXPECT_NEAR(timeOf(speaker[i + 1]) - timeOf(speaker[i]), toneSeconds, 2e-6);
    }
}

TEST(ReceiveModeKeys, BeepOrSilence) {
    struct Case {
        std::string_view key;
        bool beepsInMurray;
        bool beepsInAscii;
    };
    const Case cases[] = {
        {"F1", true, true},          {"F2", false, true},       {"F3", true, true},
        {"F4", true, true},          {"F6", true, true},        {"F7", true, true},
        {"F8", true, true},          {"F9", true, true},        {"a", false, false},
        {"Z", false, false},         {"1", false, false},       {"Space", false, false},
        {"Enter", false, false},     {"Esc", false, false},     {"Backspace", false, false},
        {"Tab", false, false},       {"Up", false, false},      {"Down", false, false},
        {"Left", false, false},      {"Right", false, false},   {"Home", false, false},
        {"End", false, false},       {"PgUp", false, false},    {"PgDn", false, false},
        {"Ins", false, false},       {"Del", false, false},     {"shift-F1", false, false},
        {"alt-F1", false, false},    {"ctrl-F1", false, false}, {"shift-F5", false, false},
        {"shift-F10", false, false}, {"alt-F10", false, false}, {"ctrl-F10", false, false},
    };
    struct Mode {
        std::string_view key;
        std::string_view received;  // "A" in the mode's code
        bool ascii;
    };
    const Mode modes[] = {{"F1", "03", false}, {"F3", "41", true}};
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.key) + " then " + std::string(c.key));
            const ScenarioRun run =
                runScenario("0.5 key " + std::string(mode.key) + "\n1 key " + std::string(c.key) +
                            "\n1.5 rx " + std::string(mode.received) + "\n2 end\n");
            const bool beeps = mode.ascii ? c.beepsInAscii : c.beepsInMurray;
            expectBeeps(run, beeps ? 1 : 0);
            // Received text goes on appearing; F2 in Murray mode has turned A into the
            // figures character of its code.
            const bool toggled = c.key == "F2" && !mode.ascii;
            EXPECT_EQ(trimmed(run.screen().at(0)), toggled ? "-" : "A");
            EXPECT_TRUE(run.eventsNamed({"tx", "break", "rts"}).empty());
        }
    }
}

TEST(ReceiveModeKeys, ToneProgramsTheTimerAndRestoresPort61) {
    const ScenarioRun run = runScenario("0.5 key F1\n1 key F7\n2 end\n", traced);
    std::vector<std::string> tone;
    for (const std::string& line : run.events()) {
        if (timeOf(line) >= 1.0 && timeOf(line) < 1.5) tone.push_back(eventOf(line));
    }
    // The machine's port 61h reads 4Ch at rest.
    EXPECT_EQ(tone, (std::vector<std::string>{"out 0043 B6", "out 0042 00", "out 0042 04",
                                              "in 0061 4C", "out 0061 4F", "speaker on 1165",
                                              "out 0061 4C", "speaker off"}));
    expectBeeps(run, 1);
}

TEST(ReceiveModeKeys, EveryBeepingKeyBeepsOncePerPress) {
    const ScenarioRun run = runScenario(
        "0.5 key F3\n1 key F1\n1 key F2\n1 key F9\n1 key F2\n"
        "1 key Up\n1 key F6\n2 end\n");
    expectBeeps(run, 5);
}

TEST(ReceiveModeKeys, TypedTextGoesNowhere) {
    const ScenarioRun run = runScenario(
        "0.5 key F3\n1 type hello, world\\r\n1.05 rx 4F\n1.15 rx 4B\n"
        "1.3 type more\\x1b\n1.35 rx 21\n2 end\n");
    EXPECT_EQ(trimmed(run.screen().at(0)), "OK!");
    EXPECT_EQ(run.cursor(), "cursor 0 3");
    EXPECT_TRUE(run.eventsNamed({"tx", "speaker", "rts", "break"}).empty());
}

TEST(TerminalLoop, IdleLoopTouchesNoPort) {
    // Between the start of the mode and a character 5 s later, nothing but the keyboard is
    // asked; the character's interrupt then reads LSR and RBR and acknowledges the PIC.
    const ScenarioRun run = runScenario("0.5 key F1\n5 rx 03\n6 end\n", traced);
    std::vector<std::string> ports;
    for (const std::string& line : run.eventsNamed({"in", "out"})) {
        if (timeOf(line) > 0.6 && timeOf(line) < 6) ports.push_back(eventOf(line));
    }
    EXPECT_EQ(ports, (std::vector<std::string>{"in 03FD 61", "in 03F8 03", "out 0020 20"}));
    EXPECT_EQ(trimmed(run.screen().at(0)), "A");
}

TEST(TerminalLoop, F10ReturnsToTheMenuWithoutANotice) {
    const ScenarioRun run =
        runScenario("0.5 key F1\n0.7 rx 03\n1 key F10\n1.5 rx 03\n2 dump\n2.5 end\n", traced);
    std::vector<std::string> ports;
    for (const std::string& line : run.eventsNamed({"in", "out"})) {
        if (timeOf(line) >= 1 && timeOf(line) < 1.01) ports.push_back(eventOf(line));
    }
    // The receive interrupt off, OUT2 off, RTS off; then the menu.
    ASSERT_GE(ports.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(ports.begin(), ports.begin() + 5),
              (std::vector<std::string>{"out 03F9 00", "in 03FC 09", "out 03FC 01", "in 03FC 01",
                                        "out 03FC 01"}));
    const auto screen = run.screen(0);
    EXPECT_EQ(trimmed(screen.at(0)), "");
    EXPECT_EQ(trimmed(screen.at(2)), "");
    EXPECT_EQ(trimmed(screen.at(3)), "Teletype Terminal Program");
    EXPECT_EQ(trimmed(screen.at(12)), "F10: END Program");
    EXPECT_EQ(run.cursor(0), "cursor 12 16");
    // The character that came after F10 raised no interrupt.
    for (const std::string& line : run.eventsNamed({"in"}))
        EXPECT_FALSE(timeOf(line) >= 1.5 && timeOf(line) < 2) << line;
    EXPECT_TRUE(run.eventsNamed({"speaker"}).empty());
}

TEST(TerminalLoop, F5EntersTransmitModeWithoutATone) {
    const ScenarioRun run = runScenario("0.5 key F1\n0.7 rx 03\n1 key F5\n1.5 end\n");
    EXPECT_EQ(trimmed(run.screen().at(2)), "Transmitting...");
    EXPECT_EQ(run.eventsNamed({"rts"}).size(), 2u);  // on, and off when the machine stops
    EXPECT_TRUE(run.eventsNamed({"speaker", "tx"}).empty());
}

}  // namespace
