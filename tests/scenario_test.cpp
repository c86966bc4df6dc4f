/*
 * Checks how scenario text becomes timed events, from a single decimal time up to a whole file on
 * disk. Good input is parsed and compared field by field with events built by hand through small
 * helpers, source line included. Bad input is run through a wrapper that turns the thrown user
 * error into a string, so that the file name, line number and quoted token can be checked. Times
 * are compared as whole ticks, so rounding has to be exact. The tests share no state, but the
 * file-loading one rewrites and then removes a single temporary file, and its steps depend on that
 * order.
 */
#include "line/scenario.h"
#include "line/scenario_seconds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "pc/uart_registers.h"

namespace {

using line::EventKind;
using line::ScenarioEvent;
using pc::Key;
using pc::Ticks;
using pc::ticksPerSecond;

// The message of the UserError that `run` throws; nothing if it throws none.
template <typename Run>
std::optional<std::string> errorFrom(Run run) {
    // Only pc::UserError becomes a message. Another exception type passes through and fails the
    // test, so an internal error is not mistaken for a refusal.
    try {
        run();
    } catch (const pc::UserError& error) {
        return error.what();
    }
    return std::nullopt;
}

TEST(ParseSeconds, ExactDecimalsAndBadForms) {
    struct Case {
        std::string_view text;
        std::optional<Ticks> ticks;
    };
    // One microsecond is 40320 ticks, so a picosecond, the last of the 12 decimals allowed, is
    // 0.04032 tick and results round to the nearest tick: 12 ps is 0.484 and gives 0, 13 ps is
    // 0.524 and gives 1. The limit of 100000000 seconds is itself allowed, and it is applied
    // before rounding: a picosecond more is refused although it would round away. Leading zeros do
    // not count towards the size. A digit is required on both sides of a point.
    const Case cases[] = {
        {"0", 0},
        {"1", ticksPerSecond},
        {"0.5", ticksPerSecond / 2},
        {"56.99", 56 * ticksPerSecond + 99 * (ticksPerSecond / 100)},
        {"0.000001", 40320},
        {"007.250", 7 * ticksPerSecond + ticksPerSecond / 4},
        {"1.000000000000", ticksPerSecond},
        {"0.000000000012", 0},                   // 0.484 tick
        {"0.000000000013", 1},                   // 0.524 tick
        {"0.000000000037", 1},                   // 1.492 ticks
        {"0.000000000038", 2},                   // 1.532 ticks
        {"0.000000000062", 2},                   // 2.49984 ticks, the nearest below half
        {"0.000000003063", 124},                 // 123.50016 ticks, the nearest above half
        {"1.999999999999", 2 * ticksPerSecond},  // 0.04 tick short
        {"100000000", 100'000'000 * ticksPerSecond},
        {"100000000.0", 100'000'000 * ticksPerSecond},
        {"000000000000000000000000001", ticksPerSecond},
        {"100000000.000000000001", std::nullopt},
        {"100000001", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0.0000000000001", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const Case& c : cases) {
        // readSeconds reports a problem by value and does not throw. Folding a refusal into
        // nullopt lets one comparison check both that a text is accepted and what it yields.
        const line::SecondsReading reading = line::readSeconds(c.text);
        const auto ticks = reading.problem == line::SecondsProblem::none
                               ? std::optional<Ticks>(reading.ticks)
                               : std::nullopt;
        EXPECT_EQ(ticks, c.ticks) << c.text;
    }
}

// Fields not set here keep ScenarioEvent's defaults, so a comparison also shows that the parser
// left them alone, such as the byte of a dsr event.
ScenarioEvent eventAt(Ticks time, int sourceLine, EventKind kind, bool on = false) {
    ScenarioEvent event;
    event.time = time;
    event.kind = kind;
    event.on = on;
    event.sourceLine = sourceLine;
    return event;
}

ScenarioEvent keysAt(Ticks time, int sourceLine, std::vector<pc::Key> keys) {
    ScenarioEvent event = eventAt(time, sourceLine, EventKind::keys);
    event.keys = std::move(keys);
    return event;
}

// `errors` is a mask of pc::lsr bits, 0 for a character received without a line error.
ScenarioEvent receiveAt(Ticks time, int sourceLine, std::uint8_t byte, std::uint8_t errors) {
    ScenarioEvent event = eventAt(time, sourceLine, EventKind::receive);
    event.byte = byte;
    event.lineErrors = errors;
    return event;
}

// Returns void because ASSERT_EQ needs it. A wrong count ends this helper before the loop can
// index past the shorter list, but the calling test goes on.
void expectSameEvents(const std::vector<ScenarioEvent>& actual,
                      const std::vector<ScenarioEvent>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].time, expected[i].time);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].keys, expected[i].keys);
        EXPECT_EQ(actual[i].byte, expected[i].byte);
        EXPECT_EQ(actual[i].lineErrors, expected[i].lineErrors);
        EXPECT_EQ(actual[i].on, expected[i].on);
        EXPECT_EQ(actual[i].sourceLine, expected[i].sourceLine);
    }
}

TEST(ParseScenario, EveryEventKind) {
    constexpr std::string_view text =
        "# a comment\n"
        "\n"
        "   \t\n"
        "  # an indented comment\n"
        "0 dsr on\n"
        "0\tcts\toff\n"
        "0.5 dcd on\r\n"
        "1 key F1\n"
        "  1   key   shift-F10  \n"
        "1 key Esc\n"
        "1 key a\n"
        "2 type Hi \\\\ \\s\\r\\e\\t\\b\\x41\\xfF\\x00\n"
        "2 type  two\t \n"
        "2.25 rx 4a\n"
        "2.25 rx C3 overrun break parity framing\n"
        "2.25 rx 00 parity\r\n"
        "3 dump\n"
        "3 end";
    const line::Scenario scenario = line::parseScenario(text, "demo.scn");

    const auto key = pc::keyForCharacter;
    const Ticks half = ticksPerSecond / 2;
    const Ticks second = ticksPerSecond;
    // Events with equal times stay in file order. Named keys are spelled out as character and scan
    // code, with character 0 for function keys, while typed text is compared through
    // keyForCharacter, the byte 0x00 included.
    expectSameEvents(
        scenario.events,
        {
            eventAt(0, 5, EventKind::dsr, true),
            eventAt(0, 6, EventKind::cts, false),
            eventAt(half, 7, EventKind::dcd, true),
            keysAt(second, 8, {{0, 0x3B}}),
            keysAt(second, 9, {{0, 0x5D}}),
            keysAt(second, 10, {{0x1B, 0x01}}),
            keysAt(second, 11, {{'a', 0x1E}}),
            keysAt(2 * second, 12,
                   {key('H'), key('i'), key(' '), key('\\'), key(' '), key(' '), key(0x0D),
                    key(0x1B), key(0x09), key(0x08), key('A'), key(0xFF), key(0x00)}),
            keysAt(2 * second, 13, {key(' '), key('t'), key('w'), key('o'), key('\t'), key(' ')}),
            receiveAt(2 * second + half / 2, 14, 0x4A, 0),
            receiveAt(2 * second + half / 2, 15, 0xC3,
                      pc::lsr::overrun | pc::lsr::breakInterrupt | pc::lsr::parityError |
                          pc::lsr::framingError),
            receiveAt(2 * second + half / 2, 16, 0x00, pc::lsr::parityError),
            eventAt(3 * second, 17, EventKind::dump),
            eventAt(3 * second, 18, EventKind::end),
        });
}

// A scenario needs neither an event nor a closing `end`; having none is no error.
TEST(ParseScenario, EmptyTextHasNoEvents) {
    EXPECT_TRUE(line::parseScenario("", "empty.scn").events.empty());
    EXPECT_TRUE(line::parseScenario("# nothing\n\n", "empty.scn").events.empty());
}

TEST(ParseScenario, BadLinesNameTheFileLineAndToken) {
    struct Case {
        std::string text;
        int line;
        std::string message;  // a fragment of what follows "FILE:LINE: "
    };
    const Case cases[] = {
        {"1 key F11", 1, "unknown key \"F11\""},
        {"1 key", 1, "key needs a key name"},
        {"1 key F1 F2", 1, "unexpected \"F2\""},
        {"1 launch", 1, "unknown event \"launch\""},
        {"1 Dump", 1, "unknown event \"Dump\""},
        {"1 dump now", 1, "dump takes no arguments; unexpected \"now\""},
        {"1 end 2", 1, "end takes no arguments; unexpected \"2\""},
        {"1", 1, "no event after the time"},
        {"# header\n\n  1.5\tdump\n1..5 dump", 4, "malformed time \"1..5\""},
        {"-1 dump", 1, "malformed time \"-1\""},
        {"1e3 dump", 1, "malformed time \"1e3\""},
        {"dump", 1, "malformed time \"dump\""},
        {"0.0000000000001 dump", 1, "more than 12 decimals"},
        {"200000000 dump", 1, "time \"200000000\" is beyond 100000000 seconds"},
        {"2 dump\n1.5 dump", 2, "time goes back (1.5 after 2)"},
        {"2 dump\n# 1 dump\n2.0 dump\n1.99 end", 4, "time goes back (1.99 after 2.0)"},
        {"1 type", 1, "type needs text"},
        {"1 type ", 1, "type needs text"},
        {"1 type ab\\q", 1, "unknown escape \"\\q\""},
        {"1 type ab\\", 1, "lone backslash"},
        {"1 type \\x4", 1, "\\x takes two hex digits, not \"4\""},
        {"1 type \\x4g", 1, "\\x takes two hex digits, not \"4g\""},
        {"1 type \\X41", 1, "unknown escape \"\\X\""},
        {"1 rx", 1, "rx needs a byte"},
        {"1 rx 4", 1, "two hex digits, not \"4\""},
        {"1 rx 041", 1, "two hex digits, not \"041\""},
        {"1 rx 0x41", 1, "two hex digits, not \"0x41\""},
        {"1 rx G1", 1, "two hex digits, not \"G1\""},
        {"1 rx 41 parity noise", 1, "unknown rx flag \"noise\""},
        {"1 rx 41 Parity", 1, "unknown rx flag \"Parity\""},
        {"1 rx 41 break parity break", 1, "rx flag \"break\" repeated"},
        {"1 dsr", 1, "dsr needs on or off"},
        {"1 cts yes", 1, "cts takes on or off, not \"yes\""},
        {"1 dcd on off", 1, "unexpected \"off\""},
        {"1 dcd ON", 1, "not \"ON\""},
        {"1 dump\x0B", 1, "unknown event \"dump\\x0B\""},
        // Lines end at CR, LF or CR LF; the message names the line and cuts a long token.
        {"1 dump\r2 dump\r\n3 dump\n\r5 bogus", 5, "unknown event \"bogus\""},
        {"1 key " + std::string(10'000'000, 'A'), 1,
         "unknown key \"" + std::string(40, 'A') + "...\""},
        {"1 dump\n" + std::string(100'000, '9') + " dump", 2,
         "time \"" + std::string(40, '9') + "...\" is beyond"},
        {"0.5 dump\n0." + std::string(100'000, '0') + " dump", 2, "more than 12 decimals"},
        {"2 dump\n" + std::string(100'000, '0') + "1 dump", 2,
         "time goes back (" + std::string(40, '0') + "... after 2)"},
        {"1 \x01", 1, "unknown event \"\\x01\""},
    };
    for (const Case& c : cases) {
        // A line that is wrongly accepted gives "no error", which fails the checks below with a
        // readable text.
        const std::string what =
            errorFrom([&] { line::parseScenario(c.text, "demo.scn"); }).value_or("no error");
        EXPECT_TRUE(what.starts_with("demo.scn:" + std::to_string(c.line) + ": ")) << what;
        EXPECT_NE(what.find(c.message), std::string::npos) << what;
        // Control characters from the input must appear escaped, as \x0B does, so that a message
        // stays on one line.
        EXPECT_EQ(what.find_first_of("\r\n"), std::string::npos) << what;
        // Tokens are cut to 40 characters and "...", which keeps even the ten-million-character
        // key name short. The substr does the same for this test's own output.
        EXPECT_LT(what.size(), 200u) << what.substr(0, 200);
    }
}

TEST(ParseScenario, SkipsAUtf8ByteOrderMarkAndTakesEachKindOfLineEnd) {
    // The mark is split from "0.5" in the last text because a hex escape takes every hex digit
    // that follows: "\xBF0" would be read as one escape.
    for (const std::string_view text :
         {"\xEF\xBB\xBF# made on Windows\r\n0.5 key F1\r\n1 dump\r\n", "0.5 key F1\r1 dump\r",
          "\xEF\xBB\xBF"
          "0.5 key F1\n1 dump"}) {
        const line::Scenario scenario = line::parseScenario(text, "demo.scn");
        ASSERT_EQ(scenario.events.size(), 2u) << text;
        EXPECT_EQ(scenario.events[0].kind, EventKind::keys);
        EXPECT_EQ(scenario.events[1].kind, EventKind::dump);
        EXPECT_EQ(scenario.events[1].time, ticksPerSecond);
    }
}

TEST(LoadScenario, ReadsTheFileAndNamesItInErrors) {
    const std::filesystem::path directory = testing::TempDir();
    const std::string path = (directory / "load_test.scn").string();
    // Binary mode keeps the CR LF as written. The stream is a temporary, closed at the end of this
    // statement, so the file is complete before it is loaded.
    std::ofstream(path, std::ios::binary) << "0.25 dump\r\n0.5 rx 0d\r\n";
    const line::Scenario scenario = line::loadScenario(path);
    expectSameEvents(scenario.events, {eventAt(ticksPerSecond / 4, 1, EventKind::dump),
                                       receiveAt(ticksPerSecond / 2, 2, 0x0D, 0)});

    // Opening the file again truncates it, so the bad text replaces the earlier one.
    std::ofstream(path, std::ios::binary) << "1 dump\n1 bogus\n";
    EXPECT_EQ(errorFrom([&] { line::loadScenario(path); }), path + ":2: unknown event \"bogus\"");
    // Has to come before the last loop, which uses `path` as a file that does not exist.
    std::filesystem::remove(path);

    // An endless input is refused once it passes the limit, not read until the memory is gone.
    EXPECT_EQ(errorFrom([&] { line::loadScenario("/dev/zero"); }),
              "/dev/zero: more than 64 MiB, too large for a scenario");

    // A missing file and a directory both have to be refused. Only the start of the message is
    // compared, as the reason in parentheses differs.
    for (const std::string& unreadable : {path, directory.string()}) {
        EXPECT_TRUE(errorFrom([&] { line::loadScenario(unreadable); })
                        .value_or("no error")
                        .starts_with(unreadable + ": cannot read the file ("))
            << unreadable;
    }
}

}  // namespace
