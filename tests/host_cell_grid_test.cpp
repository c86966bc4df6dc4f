// What the user's terminal shows, as grids read as text: the machine's page in code page 437
// glyphs with its attributes and cursor, the line panel with its lights lit and dark, the
// notice of a terminal too small, the layout at every size, and what the output stage redraws.
#include "host/cell_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ascii_look_alikes.h"
#include "host/grid_output.h"
#include "host/line_panel.h"
#include "host/machine_screen_render.h"
#include "host/macro_bank_render.h"
#include "host/panel_notice.h"
#include "host/screen_composer.h"
#include "host/type_ahead_notice.h"
#include "host_fake_time.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "support/grid_text.h"

namespace {

using testing_support::gridText;
using testing_support::rowText;

using testing_support::reverseRuns;
using testing_support::styleText;

using host::CellGrid;
using host::CellStyle;
using host::GridPosition;
using testing_support::FakeHostTime;
using testing_support::nsPerMs;

// Writes text on page 0 at (row, column) in an attribute, as INT 10h 02h and 09h do.
void put(pc::Video& video, int row, int column, std::string_view text,
         std::uint8_t attribute = 0x07) {
    // Leaves the machine's cursor on the last character written: writeCharAttr with a count of 1
    // does not move it, so each pass places it first. A test that checks the cursor must set it
    // after its last put.
    for (const char c : text) {
        video.setCursor(0, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column++));
        video.writeCharAttr(0, static_cast<std::uint8_t>(c), attribute, 1);
    }
}

// A machine, its panel on the injected clock, and the grids they compose.
struct Screen {
    explicit Screen(int columns = 80) : machine({columns, true}) { machine.attachLine(&panel); }
    // Composes afresh on each call, so a test sees the machine, the panel and the clock as they
    // stand at that moment.
    CellGrid grid(int columns = 80, int rows = 26) { return composer.compose(columns, rows); }
    // The order of these members matters: panel is built from time, and composer from machine and
    // panel, so each is declared after what it takes.
    FakeHostTime time;
    pc::Machine machine;
    host::LinePanel panel{time};
    host::ScreenComposer composer{machine, panel};
};

TEST(CellGrid, TextIsWrittenACodePointACellAndCutAtTheRightEdge) {
    CellGrid grid(8, 2);
    // write gives the column after the text: 1 + 3 code points = 4, though the heart is three
    // bytes in UTF-8. The next call gives 5 + 4 = 9 on an 8-column grid, so the result counts the
    // character that was cut too.
    EXPECT_EQ(grid.write(0, 1, "a♥b", CellStyle::reverse), 4);
    EXPECT_EQ(grid.write(1, 5, "wxyz", CellStyle::bold), 9);
    EXPECT_EQ(gridText(grid), (std::vector<std::string>{" a♥b", "     wxy"}));
    // One letter a cell: a dot for normal, b for bold, r for reverse and R for both. Normal blanks
    // at the right end are left out.
    EXPECT_EQ(styleText(grid, 0), ".rrr");
    EXPECT_EQ(styleText(grid, 1), ".....bbb");
    EXPECT_EQ(reverseRuns(grid, 0), std::vector<std::string>{"a♥b"});
    EXPECT_EQ(grid.cell(0, 2).glyph, U'♥');
    // A blank in reverse video is kept in the style text, though the row's text drops it.
    grid.write(1, 0, " ", CellStyle::reverse | CellStyle::bold);
    EXPECT_EQ(styleText(grid, 1), "R....bbb");
    EXPECT_EQ(rowText(grid, 1), "     wxy");
}

TEST(CellGrid, EveryCharacterCodeShowsAsItsCodePage437GlyphInOneCell) {
    Screen s;
    for (int code = 0; code < 256; ++code) {
        // 64 codes a row, so code 200 goes to row 3, column 8. The checks below find a glyph again
        // by the same sum.
        s.machine.video().setCursor(0, static_cast<std::uint8_t>(code / 64),
                                    static_cast<std::uint8_t>(code % 64));
        s.machine.video().writeCharAttr(0, static_cast<std::uint8_t>(code), 0x07, 1);
    }
    const CellGrid grid = s.grid();
    for (int row = 0; row < 4; ++row) {
        std::string expected;
        for (int code = row * 64; code < row * 64 + 64; ++code)
            expected += pc::cp437Glyph(static_cast<std::uint8_t>(code));
        // rowText leaves out the blanks at the right end, so the expected text is cut the same way
        // before the two are compared.
        EXPECT_EQ(rowText(grid, row), expected.substr(0, expected.find_last_not_of(' ') + 1))
            << row;
    }
    // None is a code a terminal would act on: C0 controls, DEL and C1 controls are glyphs.
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = host::glyphOfCharacter(static_cast<std::uint8_t>(code));
        // The bound leaves A0h in: it is the first code after the C1 range and the glyph that FFh
        // shows as.
        EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0)) << code;
    }
    EXPECT_EQ(grid.cell(0, 3).glyph, U'♥');
    EXPECT_EQ(grid.cell(0, 0x1B).glyph, U'←');
    EXPECT_EQ(grid.cell(3, 0x3F).glyph, U'\u00A0');  // FFh
}

TEST(CellGrid, AttributesAreNormalBoldOrReverseAsTheTerminalShowsThem) {
    struct Case {
        std::uint8_t attribute;
        std::uint8_t style;
    };
    // Reverse needs background 7 with foreground 0, the bright bit aside: 70h and 78h have that,
    // 71h does not. The bright bit alone decides bold, so 8Fh looks the same as 0Fh.
    const Case cases[] = {
        {0x07, CellStyle::normal},  {0x0F, CellStyle::bold},
        {0x70, CellStyle::reverse}, {0x78, CellStyle::reverse | CellStyle::bold},
        {0x17, CellStyle::normal},  // a coloured background under a foreground: not reverse
        {0x01, CellStyle::normal},  {0x00, CellStyle::normal},
        {0x71, CellStyle::normal},  {0x8F, CellStyle::bold},  // blink is not shown
    };
    Screen s;
    // Case i goes in column i, so the style row read at the end has one letter for each case, in
    // the table's order.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        put(s.machine.video(), 2, static_cast<int>(i), "A", cases[i].attribute);
    const CellGrid grid = s.grid();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(host::styleOfAttribute(cases[i].attribute), cases[i].style) << i;
        EXPECT_EQ(grid.cell(2, static_cast<int>(i)).style, cases[i].style) << i;
    }
    EXPECT_EQ(styleText(grid, 2), ".brR....b");
}

TEST(CellGrid, TheCursorIsWhereTheMachinesIsAndHiddenOffThePage) {
    Screen s;
    s.machine.video().setCursor(0, 12, 16);
    EXPECT_EQ(s.grid().cursor, (GridPosition{12, 16}));
    s.machine.video().setCursor(0, 24, 79);
    EXPECT_EQ(s.grid().cursor, (GridPosition{24, 79}));
    // Row 25 is one past the page but is the panel's row in this 26-row grid, so the cursor has to
    // be hidden or it would stand in the panel.
    s.machine.video().setCursor(0, 25, 0);
    EXPECT_EQ(s.grid().cursor, std::nullopt);
    s.machine.video().setCursor(0, 3, 80);
    EXPECT_EQ(s.grid().cursor, std::nullopt);
}

TEST(CellGrid, ThePanelShowsTheModeAndEachLightLitOrDark) {
    Screen s;
    EXPECT_EQ(rowText(s.grid(), 25), " -   DTR   PTT   BRK   DSR   RX   TX");
    // The mode takes three bold cells and DSR's five start at column 3 + 19 = 22. DSR is lit
    // before the port is touched because the modem inputs have it on by default;
    // setModemInputs({}) brings that state back further down.
    EXPECT_EQ(styleText(s.grid(), 25),
              "bbb" + std::string(19, '.') + "rrrrr" + std::string(9, '.'));
    EXPECT_EQ(reverseRuns(s.grid(), 25), std::vector<std::string>{" DSR "});

    pc::Machine& m = s.machine;
    // Bit 7 of the line control opens the divisor latch, so the next two writes set the divisor
    // 0A00h = 2560, and 115200 / 2560 = 45 baud. The 04h then closes the latch and sets 5 bits, no
    // parity and the longer stop, which is 1.5 bits at this word length.
    m.out(0x3FB, 0x80);  // 45 baud, 5N1.5, as the program sets it
    m.out(0x3F8, 0x00);
    m.out(0x3F9, 0x0A);
    m.out(0x3FB, 0x04);
    m.out(0x3FC, 0x01);  // DTR
    EXPECT_EQ(rowText(s.grid(), 25), " 45.00 5N1.5   DTR   PTT   BRK   DSR   RX   TX");
    EXPECT_EQ(styleText(s.grid(), 25).substr(0, 14), "bbbbbbbbbbbbb.");
    EXPECT_EQ(reverseRuns(s.grid(), 25), (std::vector<std::string>{" DTR ", " DSR "}));

    m.out(0x3FC, 0x03);  // and RTS
    // 40h is the break bit, added to the 04h already set so that the frame stays as it was.
    m.out(0x3FB, 0x44);  // break
    m.uart()->setModemInputs({.dsr = false});
    EXPECT_EQ(reverseRuns(s.grid(), 25), (std::vector<std::string>{" DTR ", " PTT ", " BRK "}));

    m.out(0x3FB, 0x04);
    m.out(0x3FC, 0x00);
    m.uart()->setModemInputs({});
    EXPECT_EQ(reverseRuns(s.grid(), 25), std::vector<std::string>{" DSR "});

    // The line's notes after the mode, in full where the row has room, else after the rate.
    s.panel.setLineLost(true);
    EXPECT_EQ(rowText(s.grid(120), 25), " 45.00 5N1.5 LINE LOST   DTR   PTT   BRK   DSR   RX   TX");
    // The full form above takes 56 cells, yet a row of 80 gets the short one: the panel keeps part
    // of the row free for notices and does not wait until its own text would be cut.
    EXPECT_EQ(rowText(s.grid(), 25), "45Bd LINE LOST DTR PTT BRK DSR RX TX");
    s.panel.setLineLost(false);
    s.panel.setDeviceNote("device 45 5N2");
    EXPECT_EQ(rowText(s.grid(120), 25).substr(0, 29), " 45.00 5N1.5 (device 45 5N2) ");
    s.panel.setWriteFailed("log");  // the first failure stays
    s.panel.setWriteFailed("audio");
    EXPECT_EQ(rowText(s.grid(120), 25).substr(0, 46),
              " 45.00 5N1.5 (device 45 5N2) LOG WRITE FAILED ");
    EXPECT_EQ(rowText(s.grid(), 25), "45Bd (device 45 5N2) LOG WRITE FAILED DTR PTT BRK DSR RX TX");
}

TEST(CellGrid, RxAndTxGoOut200MsAfterTheActivityOnTheHostsClock) {
    Screen s;
    pc::Machine& m = s.machine;
    m.out(0x3FB, 0x80);
    m.out(0x3F8, 0x00);
    m.out(0x3F9, 0x0A);
    // The latch must be closed before the 1Fh below, or that write would go into the divisor and
    // no character would be sent.
    m.out(0x3FB, 0x04);
    // Each call composes a grid and is therefore a look at the panel, which is what starts the
    // time of the RX light below.
    const auto lights = [&] { return reverseRuns(s.grid(), 25); };
    using Lights = std::vector<std::string>;

    m.out(0x3F8, 0x1F);  // a character starts on the line
    EXPECT_EQ(lights(), (Lights{" DSR ", " TX "}));
    // The end is exact: lit at 199 ms, dark at 200.
    s.time.advance(199 * nsPerMs);
    EXPECT_EQ(lights(), (Lights{" DSR ", " TX "}));
    s.time.advance(1 * nsPerMs);
    EXPECT_EQ(lights(), Lights{" DSR "});

    m.uart()->receive(m.now(), 0x03, 0);  // a character comes in: lit from the next look
    s.time.advance(50 * nsPerMs);
    EXPECT_EQ(lights(), (Lights{" DSR ", " RX "}));
    // RX is timed from the look that first found the character, not from its arrival. This is 199
    // ms after that look but 249 ms after receive, and the light is still on.
    s.time.advance(199 * nsPerMs);
    EXPECT_EQ(lights(), (Lights{" DSR ", " RX "}));
    s.time.advance(1 * nsPerMs);
    EXPECT_EQ(lights(), Lights{" DSR "});
}

TEST(CellGrid, ATerminalTooSmallShowsTheNoticeAloneInItsMiddleRow) {
    struct Case {
        int machineColumns, columns, rows;
        const char* notice;
    };
    // The width asked for is the machine's own, 80 or 40. The text starts at column 0 and is cut
    // at the right edge: its first 39 characters end just after "40x25", and a terminal of one
    // cell keeps only the "r".
    const Case cases[] = {
        {80, 70, 20, "rtty needs a terminal of at least 80x25 (this one is 70x20)"},
        {80, 60, 26, "rtty needs a terminal of at least 80x25 (this one is 60x26)"},
        {80, 79, 40, "rtty needs a terminal of at least 80x25 (this one is 79x40)"},
        {80, 80, 24, "rtty needs a terminal of at least 80x25 (this one is 80x24)"},
        {40, 39, 30, "rtty needs a terminal of at least 40x25"},  // cut at the edge
        {80, 20, 5, "rtty needs a termina"},
        {80, 1, 1, "r"},
    };
    for (const Case& c : cases) {
        Screen s(c.machineColumns);
        put(s.machine.video(), 0, 0, "MENU");
        put(s.machine.video(), 23, 0, "ROW 23");  // a 24-row terminal needs row 23 blank
        const CellGrid grid = s.grid(c.columns, c.rows);
        ASSERT_EQ(grid.columns(), c.columns);
        ASSERT_EQ(grid.rows(), c.rows);
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ(rowText(grid, row), row == c.rows / 2 ? c.notice : "") << c.notice << row;
        EXPECT_EQ(grid.cursor, std::nullopt) << c.notice;
    }
}

TEST(CellGrid, ThePageAtTheTopLeftThePanelBelowWhenThereIsARowAndLayersInTheRoomLeft) {
    struct Case {
        int machineColumns, columns, rows;
        int panelRow, freeRow, freeEnd;
    };
    // From 26 rows up the panel is on row 25 and the layers have row 26 to the end. With 25 rows
    // it takes the page's blank row 23 and leaves row 22 free. With 24 it takes row 22 and nothing
    // is free: freeRow equals freeEnd.
    const Case cases[] = {
        {80, 80, 25, 23, 22, 23}, {80, 80, 26, 25, 26, 26}, {80, 120, 40, 25, 26, 40},
        {40, 40, 26, 25, 26, 26}, {40, 60, 25, 23, 22, 23}, {80, 80, 24, 22, 24, 24},
    };
    for (const Case& c : cases) {
        Screen s(c.machineColumns);
        put(s.machine.video(), 0, 0, "TOP LEFT");
        put(s.machine.video(), 24, c.machineColumns - 5, "RIGHT");
        host::GridLayout seen;
        // The layer runs inside compose, so seen is filled only once s.grid has been called. The
        // TUNE it adds must come out after the lights in the panel row, which the last check
        // reads.
        s.composer.addLayer([&](CellGrid&, host::GridLayout& layout) {
            seen.panelRow = layout.panelRow;
            seen.freeRow = layout.freeRow;
            seen.freeEnd = layout.freeEnd;
            layout.panel.add(host::PanelPart::detail, {"TUNE"});
        });
        const CellGrid grid = s.grid(c.columns, c.rows);
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_EQ(rowText(grid, 0), "TOP LEFT") << what;
        // On 24 rows the page's row 24 moves up to grid row 23, because the blank row 23 is the
        // one left out.
        EXPECT_EQ(rowText(grid, c.rows == 24 ? 23 : 24),
                  std::string(c.machineColumns - 5, ' ') + "RIGHT")
            << what;
        EXPECT_EQ(seen.panelRow, c.panelRow) << what;
        EXPECT_EQ(seen.freeRow, c.freeRow) << what;
        EXPECT_EQ(seen.freeEnd, c.freeEnd) << what;
        // freeEnd is one past the last free row, so on 24 rows this loop has nothing to check.
        for (int row = c.freeRow; row < c.freeEnd; ++row)
            EXPECT_EQ(rowText(grid, row), "") << what << " row " << row;
        // In full where the row leaves room for notices, else in short.
        EXPECT_EQ(rowText(grid, c.panelRow), c.columns >= 80
                                                 ? " -   DTR   PTT   BRK   DSR   RX   TX  TUNE"
                                                 : "- DTR PTT BRK DSR RX TX TUNE")
            << what;
    }
}

TEST(CellGrid, AFortyColumnMachineFillsFortyColumns) {
    Screen s(40);
    put(s.machine.video(), 10, 0, std::string(40, 'W'));
    put(s.machine.video(), 11, 39, "X");
    s.machine.video().setCursor(0, 11, 39);
    const CellGrid grid = s.grid(80, 26);
    // The text ends at column 39 of 80: a narrow page stays at the left edge and is neither
    // stretched nor centred.
    EXPECT_EQ(rowText(grid, 10), std::string(40, 'W'));
    EXPECT_EQ(rowText(grid, 11), std::string(39, ' ') + "X");
    EXPECT_EQ(grid.cursor, (GridPosition{11, 39}));
    // At 40 columns the panel is in short.
    EXPECT_EQ(rowText(s.grid(40, 26), 25), "- DTR PTT BRK DSR RX TX");
    EXPECT_EQ(rowText(s.grid(38, 26), 0), "");  // the notice instead
}

TEST(CellGrid, TheOutputStageRedrawsOnlyTheCellsThatChanged) {
    CellGrid before(10, 3);
    before.write(1, 0, "RYRY");
    CellGrid after = before;
    EXPECT_EQ(host::changedCells(before, after), std::vector<GridPosition>{});
    after.write(1, 2, "QY");                     // the Y is the same
    after.write(2, 9, " ", CellStyle::reverse);  // a style alone is a change
    after.cursor = GridPosition{0, 0};           // the cursor is placed, not redrawn
    EXPECT_EQ(host::changedCells(before, after), (std::vector<GridPosition>{{1, 2}, {2, 9}}));
    // 10 x 4 = 40: with another size even the blank cells that match count as changed.
    EXPECT_EQ(host::changedCells(before, CellGrid(10, 4)).size(), 40u);  // another size: all
}

}  // namespace

namespace {

TEST(CellGrid, APanelNoticeShowsBesideThePanelForTwentySecondsFromTheFirstKeyingOnly) {
    Screen s;
    host::PanelNotice notice("F6 sends URCALL", s.time);
    s.machine.attachLine(&notice);
    // The layer asks for current() at each compose, so the notice comes and goes with the clock.
    s.composer.addLayer([&](CellGrid&, host::GridLayout& layout) {
        host::addPanelNotices(layout, {notice.current()});
    });
    const auto notices = [&] {
        auto runs = reverseRuns(s.grid(), 25);
        // Lit lights such as DSR and PTT are in reverse video too, so other runs are dropped and
        // only the notice is counted.
        std::erase_if(runs, [](const std::string& run) { return run != " F6 sends URCALL "; });
        return runs.size();
    };
    EXPECT_EQ(notices(), 0u) << "not before the transmitter is keyed";
    s.machine.out(0x3FC, 0x02);  // RTS on
    EXPECT_EQ(notices(), 1u);
    s.machine.out(0x3FC, 0x00);
    // RTS going off has not ended the notice. It is still there one nanosecond before shownNs and
    // gone at shownNs itself.
    s.time.advance(host::PanelNotice::shownNs - 1);
    EXPECT_EQ(notices(), 1u);
    s.time.advance(1);
    EXPECT_EQ(notices(), 0u);
    s.machine.out(0x3FC, 0x02);  // keyed again: not again
    EXPECT_EQ(notices(), 0u);
}

}  // namespace

namespace {

TEST(CellGrid, ATerminalOfTwentyFourRowsLeavesOutRow23WhileItIsBlank) {
    Screen s;
    pc::Video& video = s.machine.video();
    put(video, 21, 0, "LAST WINDOW ROW");
    put(video, 24, 0, "F2=SHIFT");
    // put left the cursor at the end of the text. Page row 24 must come out as grid row 23, with
    // column 3 kept.
    video.setCursor(0, 24, 3);
    CellGrid grid = s.grid(80, 24);
    ASSERT_EQ(grid.rows(), 24);
    EXPECT_EQ(rowText(grid, 21), "LAST WINDOW ROW");
    EXPECT_EQ(rowText(grid, 22), " -   DTR   PTT   BRK   DSR   RX   TX") << "the panel above";
    EXPECT_EQ(rowText(grid, 23), "F2=SHIFT");
    EXPECT_EQ(grid.cursor, (GridPosition{23, 3}));

    // Anything on row 23, its cursor included, needs all 25 rows.
    video.setCursor(0, 23, 0);
    // Row 12 is the middle of 24, and the words looked for start at 5, after "rtty ".
    EXPECT_EQ(rowText(s.grid(80, 24), 12).find("needs a terminal of at least 80x25"), 5u);
    put(video, 23, 0, "X");
    EXPECT_NE(rowText(s.grid(80, 24), 12).find("80x25"), std::string::npos);
    // Freeing row 23 takes both steps: the blank clears the X, but put leaves the cursor at (23,
    // 0), which alone keeps the row in use until the next line moves it away.
    put(video, 23, 0, " ");
    video.setCursor(0, 5, 0);
    grid = s.grid(80, 24);
    EXPECT_EQ(rowText(grid, 23), "F2=SHIFT");
    // Rows above 23 keep their numbers; only row 24 is shifted.
    EXPECT_EQ(grid.cursor, (GridPosition{5, 0}));
    EXPECT_EQ(rowText(s.grid(80, 25), 24), "F2=SHIFT") << "25 rows show the page whole";
}

TEST(CellGrid, AsciiGlyphsShowEachCodeAsALookAlikeTheMarkerAsAStar) {
    Screen s;
    s.composer.useAsciiGlyphs();
    // Each code gives exactly one character, so columns stay aligned: the corners C9h and BBh
    // become +, the double line CDh becomes = and 82h loses its accent.
    put(s.machine.video(), 0, 0, "A\x0F\x82\xC9\xCD\xBB\x01\xB1 z");
    EXPECT_EQ(rowText(s.grid(), 0), "A*e+=+o# z");
    for (int code = 0; code < 256; ++code) {
        const char c = host::asciiLookAlike(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
        // 21h to 7Eh must come out unchanged; the other codes only have to be printable.
        if (code > 0x20 && code < 0x7F) {
            EXPECT_EQ(c, code);
        }
    }
}

}  // namespace

namespace {

TEST(CellGrid, TheMacroBankFillsTheRowsBelowThePanelAsFarAsTheyGo) {
    std::string file;
    for (int n = 1; n <= 10; ++n)
        file += "shift-F" + std::to_string(n) + " EXCHANGE" + std::to_string(n) + " = X\n";
    const auto bank = host::MacroBank::parse(file + "alt-F1 = TU 73\n", "m");
    CellGrid grid(60, 28);
    // Rows 26 and 27 are free, 60 cells each. An entry here is 15 cells with 2 between, so they
    // start at 0, 17 and 34; a fourth would run from 51 to 66, past the edge. Six of the eleven
    // entries are shown and the rest are left out.
    host::GridLayout room{25, {}, 26, 28};
    host::renderMacroBank(grid, room, bank);
    EXPECT_EQ(room.freeRow, 28) << "the rows it took";
    // Whole entries only: a row ends where the next would not fit.
    EXPECT_EQ(rowText(grid, 26), " S-F1 EXCHANGE1   S-F2 EXCHANGE2   S-F3 EXCHANGE3");
    EXPECT_EQ(reverseRuns(grid, 26), (std::vector<std::string>{" S-F1 ", " S-F2 ", " S-F3 "}));
    EXPECT_EQ(rowText(grid, 27), " S-F4 EXCHANGE4   S-F5 EXCHANGE5   S-F6 EXCHANGE6");
    CellGrid none(60, 26);
    host::GridLayout noRoom{25, {}, 26, 26};
    host::renderMacroBank(none, noRoom, bank);  // no row below the panel: nothing
    EXPECT_EQ(rowText(none, 25), "");
}

TEST(CellGrid, TheTypeAheadNoticeCountsWhatWaitsAndShowsTheFirstOfIt) {
    // Each key is a character and a scan code. Enter shows as a dot; of the keys with character 0,
    // F10 (44h) shows its name and the up arrow (48h) a star. The count is passed apart from the
    // keys, so it can be 40 with only five given.
    const pc::Key typed[] = {{'C', 0x2E}, {'Q', 0x10}, {0x0D, 0x1C}, {0, 0x44}, {0, 0x48}};
    EXPECT_EQ(host::typeAheadNotice(typed, 40), "ahead 40: CQ.<F10>*");
    EXPECT_EQ(host::typeAheadNotice({}, 0), "");
}

}  // namespace
