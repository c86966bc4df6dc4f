/*
 * Checks the text screen model pc::Video by writing cells, scrolling windows and printing in
 * teletype fashion, then reading cells and cursors back. Many tests first call fillRows, which
 * gives each row of page 0 its own letter and attribute, so that a cell's content tells which row
 * it came from. The direct write leaves the cursor alone, while teletype moves it, wraps and
 * scrolls; the tests set the cursor first because both work from it.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::Cell;
using pc::CursorPosition;
using pc::Video;

// Row r of page 0 holds the letter 'A' + r in attribute 40h + r in every column, so a moved cell
// shows where it came from.
Cell original(int row) {
    // Row 0 gives 'A' with 40h and row 24 gives 'Y' with 58h.
    return {static_cast<std::uint8_t>('A' + row), static_cast<std::uint8_t>(0x40 + row)};
}

// Leaves the cursor at column 0 of the last row, so a test that depends on the cursor sets it
// afterwards.
void fillRows(Video& video) {
    for (int row = 0; row < Video::rows; ++row) {
        video.setCursor(0, static_cast<std::uint8_t>(row), 0);
        video.writeCharAttr(0, original(row).character, original(row).attribute,
                            static_cast<std::uint16_t>(video.columns()));
    }
}

// Returns the full width, blanks included and control codes as raw bytes, so expected strings need
// the exact column count.
std::string rowText(const Video& video, int row, int page = 0) {
    std::string text;
    for (int column = 0; column < video.columns(); ++column)
        text += static_cast<char>(video.cell(page, row, column).character);
    return text;
}

struct ScrollCase {
    std::uint8_t count;
    const char* window;  // rows 2 to 5 of the window afterwards, by their letters; ' ' is blank
};

// Compares the whole page, not just the window, so that a scroll that touches cells outside is
// caught. Rows 2 to 5 start as "CDEF"; a count of 1 leaves "DEF" and a blank row. A count of 0, or
// one that reaches the window's 4 rows, blanks it entirely.
TEST(VideoScrollUp, MovesTheWindowUpAndBlanksWhatEntersWithTheAttribute) {
    constexpr int top = 2, left = 10, bottom = 5, right = 20;
    constexpr std::uint8_t blankAttribute = 0x1E;
    const ScrollCase cases[] = {
        {1, "DEF "}, {3, "F   "}, {0, "    "}, {4, "    "}, {200, "    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        Video video(80);
        fillRows(video);
        video.setCursor(0, 7, 7);
        video.scrollUp(c.count, blankAttribute, top, left, bottom, right);
        for (int row = 0; row < Video::rows; ++row) {
            for (int column = 0; column < 80; ++column) {
                Cell expected = original(row);
                if (row >= top && row <= bottom && column >= left && column <= right) {
                    const char letter = c.window[row - top];
                    // Turns the letter back into its row of origin, 'D' - 'A' = 3, so the
                    // attribute must have moved along with the character.
                    expected = letter == ' ' ? Cell{0x20, blankAttribute} : original(letter - 'A');
                }
                ASSERT_EQ(video.cell(0, row, column), expected) << row << "," << column;
            }
        }
        EXPECT_EQ(video.cursor(0), (CursorPosition{7, 7}));
    }
}

// Right column 79 has to be cut to 39. Otherwise the scroll would run into cells beyond the row,
// and in the last row into the next page, which is why page 1 is checked at the end.
TEST(VideoScrollUp, WindowBeyondTheScreenIsCutAtItsEdge) {
    Video video(40);
    fillRows(video);
    video.scrollUp(1, 0x07, 0, 0, 24, 79);  // the 80-column screen's corners on 40 columns
    EXPECT_EQ(rowText(video, 0), std::string(40, 'B'));
    EXPECT_EQ(rowText(video, 23), std::string(40, 'Y'));
    EXPECT_EQ(rowText(video, 24), std::string(40, ' '));
    video.scrollUp(0, 0x1E, 0, 0, 24, 79);
    for (int row = 0; row < Video::rows; ++row)
        EXPECT_EQ(rowText(video, row), std::string(40, ' ')) << row;
    EXPECT_EQ(video.cell(0, 24, 39), (Cell{0x20, 0x1E}));
    for (int column = 0; column < 40; ++column)
        ASSERT_EQ(video.cell(1, 0, column), Cell{}) << "the next page is untouched";
}

// 0Dh is stored as a character here, not obeyed as a carriage return. The count of 3 fills columns
// 5 to 7, and the text from column 4 to 8 shows a blank on either side.
TEST(VideoWriteCharAttr, WritesAtTheCursorWithoutMovingItControlCodesIncluded) {
    Video video(80);
    video.setCursor(0, 3, 5);
    video.writeCharAttr(0, 0x0D, 0x70, 1);
    EXPECT_EQ(video.cell(0, 3, 5), (Cell{0x0D, 0x70}));
    EXPECT_EQ(video.cell(0, 3, 6), Cell{});
    EXPECT_EQ(video.cursor(0), (CursorPosition{3, 5}));
    video.writeCharAttr(0, 0x01, 0x07, 3);
    EXPECT_EQ(rowText(video, 3).substr(4, 5), " \x01\x01\x01 ");
    EXPECT_EQ(video.cursor(0), (CursorPosition{3, 5}));
}

TEST(VideoCursor, EachPageHasItsOwnCursorAndCells) {
    Video video(80);
    video.setCursor(0, 1, 2);
    video.setCursor(3, 20, 70);
    EXPECT_EQ(video.cursor(0), (CursorPosition{1, 2}));
    EXPECT_EQ(video.cursor(3), (CursorPosition{20, 70}));
    video.writeCharAttr(3, 'Q', 0x07, 1);
    EXPECT_EQ(video.cell(3, 20, 70).character, 'Q');
    EXPECT_EQ(video.cell(0, 20, 70), Cell{});
    EXPECT_EQ(video.cell(0, 1, 2), Cell{});
}

// A line feed alone keeps the column: after "CD" it leads to row 2, column 2. 'E' is printed
// there, the backspace steps back without erasing, and 'F' replaces it.
TEST(VideoTeletype, CarriageReturnLineFeedAndBackspace) {
    Video video(80);
    for (const char c : std::string("AB\r\nCD\nE\bF"))
        video.teletype(static_cast<std::uint8_t>(c));
    EXPECT_EQ(rowText(video, 0).substr(0, 3), "AB ");
    EXPECT_EQ(rowText(video, 1).substr(0, 3), "CD ");
    EXPECT_EQ(rowText(video, 2).substr(0, 4), "  F ");
    EXPECT_EQ(video.cursor(0), (CursorPosition{2, 3}));
}

TEST(VideoTeletype, KeepsTheCellsAttribute) {
    Video video(80);
    fillRows(video);
    video.setCursor(0, 2, 3);
    video.teletype('q');
    EXPECT_EQ(video.cell(0, 2, 3), (Cell{'q', 0x42}));
}

// The wrap comes at once after the last column is written, not with the next character.
TEST(VideoTeletype, WrapsAtTheLastColumnAndScrollsAtTheBottom) {
    for (const int columns : {80, 40}) {
        SCOPED_TRACE(columns);
        const auto last = static_cast<std::uint8_t>(columns - 1);
        Video video(columns);
        fillRows(video);
        video.setCursor(0, 3, last);
        video.teletype('x');
        EXPECT_EQ(video.cell(0, 3, last).character, 'x');
        EXPECT_EQ(video.cursor(0), (CursorPosition{4, 0}));

        video.setCursor(0, 24, 5);
        video.teletype('\n');
        EXPECT_EQ(rowText(video, 0), std::string(static_cast<std::size_t>(columns), 'B'));
        EXPECT_EQ(rowText(video, 23), std::string(static_cast<std::size_t>(columns), 'Y'));
        // The row that enters has attribute 07h, not the one the bottom row had before.
        EXPECT_EQ(video.cell(0, 24, 5), (Cell{0x20, 0x07}));
        EXPECT_EQ(video.cursor(0), (CursorPosition{24, 5}));

        video.setCursor(0, 24, last);
        video.teletype('z');
        // 'z' was written on row 24 and then moved up with it by the scroll that its own wrap
        // caused.
        EXPECT_EQ(video.cell(0, 23, last).character, 'z');
        EXPECT_EQ(rowText(video, 24), std::string(static_cast<std::size_t>(columns), ' '));
        EXPECT_EQ(video.cursor(0), (CursorPosition{24, 0}));
    }
}

TEST(Video, FortyColumnModeHasEightPagesOfFortyColumns) {
    Video video(40);
    EXPECT_EQ(video.columns(), 40);
    EXPECT_EQ(video.mode(), 1);
    EXPECT_EQ(Video(80).mode(), 3);
    // Marks the last cell of each page with its own digit. Checking in a second loop, after all
    // the writes, reveals pages that overlap, since a later write would then have changed an
    // earlier page.
    for (int page = 0; page < 8; ++page) {
        video.setCursor(static_cast<std::uint8_t>(page), 24, 39);
        video.writeCharAttr(static_cast<std::uint8_t>(page), static_cast<std::uint8_t>('0' + page),
                            0x07, 1);
    }
    for (int page = 0; page < 8; ++page) {
        EXPECT_EQ(video.cell(page, 24, 39).character, '0' + page);
        EXPECT_EQ(video.cell(page, 0, 0), Cell{}) << page;
    }
}

}  // namespace
