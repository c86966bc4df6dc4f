// The receive window as received text fills it: a teletype's CR and LF handling, the wrap at
// column 80, the scroll of rows 0-21 only, and the status notices of transmit mode placed in
// it. Text arrives as ASCII at 110 baud unless a case says otherwise, a character every 0.2 s,
// which leaves room for the 0.1667 s of a 45-baud Murray character too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/scenario_run.h"

namespace {

using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::trimmed;

constexpr std::string_view functionKeyLine = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END";

// Scenario text: events at a steady pace, the line's characters given as bytes.
class Script {
  public:
    explicit Script(std::string_view modeKey = "F3") { key(modeKey); }

    Script& key(std::string_view name) { return event("key " + std::string(name), 0.3); }
    Script& rx(std::string_view bytes) {
        for (const char byte : bytes) {
            char text[8];
            std::snprintf(text, sizeof text, "rx %02X", static_cast<unsigned char>(byte));
            event(text, 0.2);
        }
        return *this;
    }
    std::string text() const { return text_ + timeText(time_ + 0.5) + " end\n"; }

  private:
    static std::string timeText(double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", seconds);
        return text;
    }
    Script& event(const std::string& what, double gap) {
        time_ += gap;
        text_ += timeText(time_) + " " + what + "\n";
        return *this;
    }

    std::string text_;
    double time_ = 0.2;
};

// The final screen's rows 0-24, trailing blanks removed.
std::vector<std::string> rowsOf(const ScenarioRun& run) {
    std::vector<std::string> rows;
    for (const std::string& row : run.screen())
        rows.push_back(trimmed(row));
    return rows;
}

// A screen with the given rows from row 0 on, blank rows below, and the function-key line.
std::vector<std::string> screenWith(std::vector<std::string> rows) {
    rows.resize(25);
    rows[24] = functionKeyLine;
    return rows;
}

std::string cursorAt(int row, int column) {
    return "cursor " + std::to_string(row) + " " + std::to_string(column);
}

// One received line per row: the row's letter, "a" on row 0, and CR LF after all but the last.
std::string rowLetters(int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += "\r\n";
        text += static_cast<char>('a' + r);
    }
    return text;
}

TEST(ReceiveWindow, LineEndingsAfterText) {
    // "AB" leaves the cursor at (0, 2); then the line ending, then "x".
    struct Case {
        std::string_view ending;
        int row, column;
    };
    const Case cases[] = {
        {"\r\n", 1, 0}, {"\n\r", 1, 0}, {"\r\r\n", 1, 0}, {"\r\n\r", 1, 0}, {"\r", 1, 0},
        {"\r\r", 1, 0}, {"\n", 1, 2},   {"\n\n", 2, 2},   {"\r\n\n", 2, 0}, {"\n\n\r", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.ending)));
        const ScenarioRun run = runScenario(Script().rx("AB").rx(c.ending).rx("x").text());
        std::vector<std::string> rows{"AB"};
        rows.resize(c.row + 1);
        rows[c.row] = std::string(c.column, ' ') + "x";
        EXPECT_EQ(rowsOf(run), screenWith(rows));
        EXPECT_EQ(run.cursor(), cursorAt(c.row, c.column + 1));
    }
}

TEST(ReceiveWindow, LoneCrNeverOverwritesItsRow) {
    const ScenarioRun run = runScenario(Script().rx("first\rsecond\r\rthird").text());
    EXPECT_EQ(rowsOf(run), screenWith({"first", "second", "third"}));
}

TEST(ReceiveWindow, LfStaircase) {
    const ScenarioRun run = runScenario(Script().rx("ab\ncd\nef").text());
    EXPECT_EQ(rowsOf(run), screenWith({"ab", "  cd", "    ef"}));
    EXPECT_EQ(run.cursor(), cursorAt(2, 6));
}

TEST(ReceiveWindow, EightyCharactersThenCrLfLeaveAnEmptyRow) {
    const std::string line(80, 'w');
    const ScenarioRun run = runScenario(Script().rx(line).rx("\r\nnext").text());
    EXPECT_EQ(rowsOf(run), screenWith({line, "", "next"}));
}

TEST(ReceiveWindow, ScrollsRowsZeroToTwentyOneOnly) {
    // Rows a..v fill the window; the cursor stands at (21, 1) behind the "v".
    const std::string full = rowLetters(22);
    std::vector<std::string> filled;
    for (int r = 0; r < 22; ++r)
        filled.push_back(std::string(1, static_cast<char>('a' + r)));
    std::vector<std::string> scrolledOnce(filled.begin() + 1, filled.end());

    struct Case {
        std::string_view what;
        std::string tail;
        std::string lastRow;  // row 21 after the tail; rows 0-20 hold b..v
        int cursorColumn;
    };
    const Case cases[] = {
        {"an LF on row 21 keeps the column", "\n", "", 1},
        {"an LF on row 21, then text", "\nw", " w", 2},
        {"a lone CR on row 21, then text", "\rw", "w", 1},
        {"CR LF on row 21, then text", "\r\nw", "w", 1},
    };
    {
        const ScenarioRun run = runScenario(Script().rx(full).text());
        EXPECT_EQ(rowsOf(run), screenWith(filled));
        EXPECT_EQ(run.cursor(), cursorAt(21, 1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScenarioRun run = runScenario(Script().rx(full).rx(c.tail).text());
        std::vector<std::string> rows = scrolledOnce;
        rows.push_back(c.lastRow);
        EXPECT_EQ(rowsOf(run), screenWith(rows));
        EXPECT_EQ(run.cursor(), cursorAt(21, c.cursorColumn));
    }
}

TEST(ReceiveWindow, CharacterAtTheLastCellScrollsOnce) {
    // Row 21 gets "v" and 79 more characters, the last of them at (21, 79).
    const std::string lastRow = "v" + std::string(78, '-') + "#";
    const ScenarioRun run = runScenario(Script().rx(rowLetters(22)).rx(lastRow.substr(1)).text());
    std::vector<std::string> rows;
    for (int r = 1; r < 21; ++r)
        rows.push_back(std::string(1, static_cast<char>('a' + r)));
    rows.push_back(lastRow);
    rows.push_back("");
    EXPECT_EQ(rowsOf(run), screenWith(rows));
    EXPECT_EQ(run.cursor(), cursorAt(21, 0));
}

TEST(ReceiveWindow, LoneCrOutlastsTheMenu) {
    // The CR's pending line feed is still owed when the next mode starts at (0, 0).
    const ScenarioRun run = runScenario(Script().rx("ab\r").key("F10").key("F3").rx("c").text());
    EXPECT_EQ(rowsOf(run), screenWith({"", "c"}));
}

// Receives an "A" at (0, 0), `rows` line feeds and an "X" at (rows, 1), which leaves the cursor
// on row `rows`; then the keys.
std::string atRowThenKeys(int rows, std::vector<std::string_view> keys) {
    Script script("F1");  // Murray: LF is code 2, A code 3, X code 29
    script.rx("\x03");
    for (int r = 0; r < rows; ++r)
        script.rx("\x02");
    script.rx("\x1d");
    for (const auto key : keys)
        script.key(key);
    return script.text();
}

int rowStarting(const std::vector<std::string>& rows, std::string_view text) {
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (rows[r].starts_with(text)) return r;
    }
    return -1;
}

// The window row (0-21) that holds c, or -1.
int rowHolding(const std::vector<std::string>& rows, char c) {
    for (int r = 0; r <= 21; ++r) {
        if (rows[r].find(c) != std::string::npos) return r;
    }
    return -1;
}

TEST(StatusMessage, PlacementFromEachCursorRow) {
    struct Case {
        int cursorRow;
        int scrolled;     // lines the window moved in all
        int messageRow;   // where "Transmitting..." ends up
        int cursorAfter;  // at column 0
    };
    const Case cases[] = {
        {0, 0, 2, 4},    {5, 0, 7, 9},    {16, 0, 18, 20}, {17, 1, 18, 21},
        {18, 2, 18, 21}, {19, 3, 19, 21}, {20, 4, 19, 21}, {21, 4, 19, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorRow);
        const ScenarioRun run = runScenario(atRowThenKeys(c.cursorRow, {"F5"}));
        const auto rows = rowsOf(run);
        EXPECT_EQ(rowStarting(rows, "Transmitting..."), c.messageRow);
        EXPECT_EQ(rows.at(c.messageRow), "Transmitting...");
        EXPECT_EQ(run.cursor(), cursorAt(c.cursorAfter, 0));
        // The received text moved up by the lines scrolled; "A" on row 0 is lost to any scroll.
        EXPECT_EQ(rowHolding(rows, 'X'), c.cursorRow - c.scrolled);
        EXPECT_EQ(rowHolding(rows, 'A'), c.scrolled == 0 ? 0 : -1);
        EXPECT_EQ(rows.at(22), "");
        EXPECT_EQ(rows.at(23), "");
        EXPECT_EQ(rows.at(24), functionKeyLine);
        EXPECT_TRUE(run.eventsNamed({"speaker"}).empty());
    }
}

TEST(StatusMessage, TwoNoticesInARow) {
    struct Case {
        int cursorRow;
        int receivedRow, transmittingRow, receivingRow, cursorAfter;
    };
    const Case cases[] = {
        {10, 10, 12, 16, 18}, {21, 13, 15, 19, 21},  // each notice scrolls 4 lines from the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorRow);
        const ScenarioRun run = runScenario(atRowThenKeys(c.cursorRow, {"F5", "F10"}));
        const auto rows = rowsOf(run);
        EXPECT_EQ(rowHolding(rows, 'X'), c.receivedRow);
        EXPECT_EQ(rowStarting(rows, "Transmitting..."), c.transmittingRow);
        EXPECT_EQ(rowStarting(rows, "Receiving..."), c.receivingRow);
        EXPECT_EQ(run.cursor(), cursorAt(c.cursorAfter, 0));
        EXPECT_EQ(rows.at(24), functionKeyLine);
    }
}

TEST(StatusMessage, LoneCrBeforeTheNoticesStillCounts) {
    // "A", then CR: the cursor is at (0, 0) with a line feed owed. The notices leave it at
    // (8, 0), and the next character lands one row below that.
    const ScenarioRun run =
        runScenario(Script("F1").rx("\x03\x08").key("F5").key("F10").rx("\x1d").text());
    const auto rows = rowsOf(run);
    EXPECT_EQ(rows,
              screenWith({"A", "", "Transmitting...", "", "", "", "Receiving...", "", "", "X"}));
    EXPECT_EQ(run.cursor(), cursorAt(9, 1));
}

}  // namespace
