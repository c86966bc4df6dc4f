// The output stage on a real ncurses screen whose terminal is a file: the grid's glyphs and
// styles land in ncurses' screen, the cursor is placed or hidden, and only what changed is sent
// to the terminal, everything after a resize.
#include "host/curses_output.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

using host::CellGrid;
using host::CellStyle;
using host::GridPosition;

// With a file as the terminal a test can count the bytes sent, while cursesCell reads what ncurses
// holds in stdscr. Call sent() before the step to be measured as well as after it, since each call
// starts a new count.
class CursesOutputTest : public testing::Test {
  protected:
    void SetUp() override {
        // The UTF-8 locale has to be in place before newterm, or ncurses would not handle wide
        // characters such as the heart.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        terminal_ = std::tmpfile();
        keys_ = std::fopen("/dev/null", "r");
        ASSERT_TRUE(terminal_ && keys_);
        screen_ = newterm("xterm-256color", terminal_, keys_);
        ASSERT_NE(screen_, nullptr);
        // Fixes the size to that of the tests' grids, whatever ncurses took from the environment.
        resize_term(26, 80);
        sent();  // what initscr sent
    }
    // This runs even when an ASSERT in SetUp failed, hence the null checks. endwin still writes to
    // the terminal, so the file is closed after it.
    void TearDown() override {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (terminal_) std::fclose(terminal_);
        if (keys_) std::fclose(keys_);
        std::setlocale(LC_ALL, "C");
    }
    // Bytes sent to the terminal since the last call.
    long sent() {
        std::fflush(terminal_);
        const long end = std::ftell(terminal_);
        const long count = end - mark_;
        mark_ = end;
        return count;
    }
    static std::pair<wchar_t, attr_t> cursesCell(int row, int column) {
        cchar_t c;
        // Reading a cell moves the cursor of stdscr, so the test takes the cursor's place from
        // curscr, which this leaves alone.
        mvwin_wch(stdscr, row, column, &c);
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t attributes = 0;
        short pair = 0;
        getcchar(&c, text, &attributes, &pair, nullptr);
        return {text[0], attributes & (A_BOLD | A_REVERSE)};
    }

    std::FILE* terminal_ = nullptr;
    std::FILE* keys_ = nullptr;
    SCREEN* screen_ = nullptr;
    long mark_ = 0;
};

TEST_F(CursesOutputTest, GlyphsStylesAndTheCursorReachTheScreen) {
    host::CursesOutput output;
    CellGrid grid(80, 26);
    grid.write(0, 0, "A♥", CellStyle::reverse);
    grid.write(24, 70, "Receiving", CellStyle::bold);
    grid.write(25, 0, " DSR ", CellStyle::reverse | CellStyle::bold);
    grid.cursor = GridPosition{12, 16};
    output.show(grid);
    EXPECT_EQ(cursesCell(0, 0), std::make_pair(L'A', attr_t{A_REVERSE}));
    EXPECT_EQ(cursesCell(0, 1), std::make_pair(L'♥', attr_t{A_REVERSE}));
    EXPECT_EQ(cursesCell(0, 2), std::make_pair(L' ', attr_t{A_NORMAL}));
    EXPECT_EQ(cursesCell(24, 77), std::make_pair(L'n', attr_t{A_BOLD}));
    EXPECT_EQ(cursesCell(25, 1), std::make_pair(L'D', attr_t{A_BOLD | A_REVERSE}));
    // The grid's cursor: ncurses' own, after its refresh.
    EXPECT_EQ(getcury(curscr), 12);
    EXPECT_EQ(getcurx(curscr), 16);

    grid.cursor.reset();
    output.show(grid);
    // curs_set returns the earlier visibility, 0 for hidden, so this check also turns the cursor
    // back on.
    EXPECT_EQ(curs_set(1), 0) << "the cursor was not hidden";
}

TEST_F(CursesOutputTest, OnlyWhatChangedIsSentAndEverythingAfterAResize) {
    host::CursesOutput output;
    CellGrid grid(80, 26);
    for (int row = 0; row < 25; ++row)
        grid.write(row, 0, std::string(80, static_cast<char>('A' + row % 26)));
    output.show(grid);
    const long whole = sent();
    EXPECT_GT(whole, 25 * 80);

    output.show(grid);
    EXPECT_EQ(sent(), 0) << "the same grid again sends nothing";

    grid.write(7, 40, "Z");
    output.show(grid);
    const long one = sent();
    EXPECT_GT(one, 0);
    // Sending the whole row again would take 80 letters; 40 bytes leave room for a cursor move and
    // one letter but not for that.
    EXPECT_LT(one, 40) << "one changed cell sends little";

    output.invalidate();
    // The grid has not changed since the last show, so without invalidate this would send nothing.
    output.show(grid);
    EXPECT_GT(sent(), 25 * 80) << "after a resize the grid is sent whole";
}

}  // namespace
