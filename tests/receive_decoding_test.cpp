// Received characters as the operator sees them: Murray and ASCII decoding, the case shifts,
// the markers for framing errors and control characters, and the line status bits that are
// acted on or ignored. Each case runs the whole program on the headless machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "support/scenario_run.h"

namespace {

using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::trimmed;

// windowOf and padded both use this count, so the two lists they build have equal length and can
// be compared whole.
constexpr int windowRows = 22;

// Six fixed decimals hide the rounding of repeated additions of 0.2, so the third step is written
// as 0.900000.
std::string timeText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// A scenario from comma-separated steps, one every 0.2 s from 0.5 s on (a 45-baud Murray
// character takes 0.1667 s, so the line could carry them): "key NAME" is a key press, any
// other step is a received character, "HH [framing] [parity] [break] [overrun]".
std::string scenarioOf(std::string_view steps) {
    // "key F1, 01 framing" becomes "0.500000 key F1", "0.700000 rx 01 framing" and "1.400000 end",
    // a line each. The time has already moved on after the last step, so the end comes 0.7 s after
    // it and leaves room for that character to be shown.
    std::string text;
    double time = 0.5;
    while (!steps.empty()) {
        const auto comma = steps.find(',');
        std::string_view step = steps.substr(0, comma);
        // Without a further comma the rest becomes empty, which ends the loop; substr above has
        // then taken the whole remainder as the step.
        steps = comma == std::string_view::npos ? std::string_view{} : steps.substr(comma + 1);
        while (step.starts_with(' '))
            step.remove_prefix(1);
        text +=
            timeText(time) + (step.starts_with("key ") ? " " : " rx ") + std::string(step) + "\n";
        time += 0.2;
    }
    return text + timeText(time + 0.5) + " end\n";
}

// The receive window's rows of the final screen, trailing blanks removed.
std::vector<std::string> windowOf(const ScenarioRun& run) {
    const auto screen = run.screen();
    std::vector<std::string> rows;
    for (int r = 0; r < windowRows; ++r)
        rows.push_back(trimmed(screen.at(r)));
    return rows;
}

// Fills up with empty strings, which is what trimmed blank rows compare equal to. A case thus also
// fails when text turns up in a row it didn't list.
std::vector<std::string> padded(std::vector<std::string> rows) {
    rows.resize(windowRows);
    return rows;
}

struct Case {
    std::string_view what;
    std::string_view steps;
    std::vector<std::string> rows;  // the window's first rows; the others stay blank
};

// Runs one case from program start, so no decoding state is carried from one case to the next; a
// case that needs earlier state has to build it in its own steps.
void expectShown(const Case& c) {
    SCOPED_TRACE(c.what);
    const ScenarioRun run = runScenario(scenarioOf(c.steps));
    EXPECT_EQ(windowOf(run), padded(c.rows)) << c.steps;
    // Decoding never sounds anything, and F2 toggles the Murray case silently.
    EXPECT_TRUE(run.eventsNamed({"speaker"}).empty()) << c.steps;
}

// In these codes 1b selects figures, 1f letters, and 08 and 02 are carriage return and line feed.
// The upper three bits are dropped: e1, 23, fb, 61, ff, 81 act as 01, 03, 1b, 01, 1f, 01 and show
// "EA3E". F2 flips the same case that the shift codes set, so whichever came last decides.
TEST(MurrayDecoding, ShiftsAndBothCases) {
    const Case cases[] = {
        {"every letters-case code",
         "key F1, 01, 03, 04, 05, 06, 07, 09, 0a, 0b, 0c, 0d, 0e, 0f, 10, 11, 12, 13, 14, 15, 16, "
         "17, 18, 19, 1a, 1c, 1d, 1e",
         {"EA SIUDRJNFCKTZLWHYPQOBGMXV"}},
        {"every figures-case code, the bell position as 0Eh",
         "key F1, 1b, 01, 03, 04, 05, 06, 07, 09, 0a, 0b, 0c, 0d, 0e, 0f, 10, 11, 12, 13, 14, 15, "
         "16, 17, 18, 19, 1a, 1c, 1d, 1e",
         {"3- ♫87$4',!:(5\")2#6019?&./;"}},
        {"letters alternate", "key F1, 0a, 15, 0a, 15", {"RYRY"}},
        {"figures and back to letters", "key F1, 1b, 17, 13, 04, 1f, 09, 01", {"12 DE"}},
        {"a lost LTRS leaves figures in force", "key F1, 1b, 09, 01", {"$3"}},
        {"space keeps the figures case", "key F1, 1b, 17, 04, 17", {"1 1"}},
        {"code 5 in both cases", "key F1, 05, 1b, 05", {"S♫"}},
        {"a repeated shift changes nothing", "key F1, 1b, 1b, 01, 1f, 1f, 01", {"3E"}},
        {"code 0 shows nothing and keeps the case", "key F1, 00, 01, 1b, 00, 01", {"E3"}},
        {"CR and LF in both cases", "key F1, 01, 08, 02, 1b, 01, 08, 02, 01", {"E", "3", "3"}},
        {"only the low five bits count", "key F1, e1, 23, fb, 61, ff, 81", {"EA3E"}},
        {"74 baud decodes alike", "key F2, 1b, 17, 1f, 17", {"1Q"}},
        {"F2 corrects a lost LTRS", "key F1, 1b, 09, key F2, 09, 01", {"$DE"}},
        {"F2 toggles both ways", "key F1, 01, key F2, 01, key F2, 01", {"E3E"}},
        {"a received LTRS overrides F2", "key F1, key F2, 01, 1f, 01", {"3E"}},
        {"a received FIGS overrides F2", "key F1, 1b, key F2, 01, 1b, 01", {"E3"}},
    };
    for (const Case& c : cases)
        expectShown(c);
}

// A run of framing errors shows one ☼, and an error-free character ends it even if it shows
// nothing itself. An overrun entry is dropped before anything else is looked at: it shows no
// marker, shifts no case and leaves the run open. Parity and break bits change nothing, so 1b with
// a parity error still selects figures.
TEST(MurrayDecoding, LineStatus) {
    const Case cases[] = {
        {"a framing run shows one marker",
         "key F1, 01 framing, 01 framing, 01 framing, 01",
         {"☼E"}},
        {"an error-free entry ends the run", "key F1, 01 framing, 01, 01 framing", {"☼E☼"}},
        {"a shift code ends the run though it shows nothing",
         "key F1, 01 framing, 1f, 01 framing",
         {"☼☼"}},
        {"code 0 ends the run", "key F1, 01 framing, 00, 01 framing", {"☼☼"}},
        {"an overrun inside the run does not end it",
         "key F1, 01 framing, 01 overrun, 01 framing",
         {"☼"}},
        {"a framing-error FIGS is not acted on", "key F1, 1b framing, 01", {"☼E"}},
        {"an overrun drops the character and a shift", "key F1, 01 overrun, 1b overrun, 01", {"E"}},
        {"overrun with framing shows no marker", "key F1, 01 overrun framing, 01", {"E"}},
        {"parity errors and breaks are ignored",
         "key F1, 1b parity, 01 break, 1f parity break, 01",
         {"3E"}},
    };
    for (const Case& c : cases)
        expectShown(c);
}

// Control and framing runs are remembered separately. In "07, 41 framing, 07, 41" the framing
// error shows its own marker but leaves the control run open, so the second 07 shows nothing and
// the result is "☼☼A". The reverse differs: an error-free control character does end a framing
// run. Line feed moves down in the same column, hence the space in " ☼", while carriage return
// starts a new row. The last cases show that an open control run outlives a change of mode and a
// framing run doesn't.
TEST(AsciiDecoding, ControlCharactersAndLineStatus) {
    const Case cases[] = {
        {"a control run shows one marker; CR is shown", "key F3, 41, 07, 07, 0d, 42", {"A☼", "B"}},
        {"NUL, Tab, FF and Esc are control characters",
         "key F3, 00, 41, 09, 41, 0c, 41, 1b, 41",
         {"☼A☼A☼A☼A"}},
        {"a long run, ended by DEL shown unchanged", "key F3, 01, 02, 03, 08, 1f, 7f", {"☼⌂"}},
        {"LF ends a control run", "key F3, 07, 0a, 07", {"☼", " ☼"}},
        {"CR ends a control run", "key F3, 07, 0d, 07", {"☼", "☼"}},
        {"a framing error inside a control run has its own marker",
         "key F3, 07, 41 framing, 07, 41",
         {"☼☼A"}},
        {"a control character ends a framing run", "key F3, 41 framing, 07, 41 framing", {"☼☼☼"}},
        {"an overrun does not end a control run", "key F3, 07, 41 overrun, 07", {"☼"}},
        {"framing runs", "key F3, 41 framing, 42 framing, 43, 44 framing", {"☼C☼"}},
        {"an overrun drops a printable byte", "key F3, 41 overrun, 42", {"B"}},
        {"parity errors and breaks are ignored",
         "key F3, 41 parity, 42 break, 43 parity break",
         {"ABC"}},
        {"controlMarkShown survives the menu", "key F3, 07, key F10, key F3, 07, 41, 07", {"A☼"}},
        {"controlMarkShown survives a Murray mode in between",
         "key F3, 07, key F10, key F1, 01, key F10, key F3, 07, 41",
         {"A"}},
        {"framingMarkShown is cleared by a new mode",
         "key F3, 41 framing, key F10, key F3, 42 framing",
         {"☼"}},
    };
    for (const Case& c : cases)
        expectShown(c);
}

// The first 01 is shown as a figure, but the new mode starts with an empty window, so just the
// final E remains. A figures case carried over would show 3 instead.
TEST(MurrayDecoding, NewModeStartsInLettersCase) {
    expectShown(
        {"figuresShift is cleared by a new mode", "key F1, 1b, 01, key F10, key F1, 01", {"E"}});
}

TEST(AsciiDecoding, DelAndHighBytesShowTheirGlyphs) {
    std::string steps = "key F3";
    std::string shown;
    // The counter is an int because an eight-bit one would wrap from FFh to 0 and the loop would
    // not end.
    for (int byte = 0x7F; byte <= 0xFF; ++byte) {
        char step[8];
        std::snprintf(step, sizeof step, ", %02x", byte);
        steps += step;
        shown += pc::cp437Glyph(static_cast<std::uint8_t>(byte));
    }
    const ScenarioRun run = runScenario(scenarioOf(steps));
    const auto screen = run.screen();
    // The 129 glyphs fill the 80 columns of row 0 and 49 columns of row 1, which is also where the
    // cursor must stand. Row 0 is full, so it is joined untrimmed.
    EXPECT_EQ(screen.at(0) + trimmed(screen.at(1)), shown);
    EXPECT_EQ(run.cursor(), "cursor 1 49");
}

}  // namespace
