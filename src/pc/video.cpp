/*
 * Keeps the text pages as one array of character and attribute cells, with a cursor for each page
 * number. The BIOS services write cells through pageBase() and then call touch(), which moves the
 * generation on for page 0. Teletype output and scrolling work on page 0 alone, and teletype()
 * scrolls through scrollUp() when a line feed leaves the last row.
 */
#include "pc/video.h"

#include <algorithm>

namespace pc {

namespace {
constexpr int memoryBytes = 16 * 1024;
int pagesFor(int columns) {
    return columns == 80 ? 4 : 8;
}
}  // namespace

Video::Video(int columns) : columns_(columns), memory_(memoryBytes / 2) {}

const Cell& Video::cell(int page, int row, int column) const {
    // In cells: 8192 / 4 = 2048 a page at 80 columns, of which 2000 are shown, or 1024 at 40. Page
    // numbers wrap, so page 5 at 80 columns is page 1; row and column are not checked.
    const int pageStride = memoryBytes / 2 / pagesFor(columns_);
    return memory_[static_cast<std::size_t>((page % pagesFor(columns_)) * pageStride +
                                            row * columns_ + column)];
}

Cell* Video::pageBase(int page) {
    const int pageStride = memoryBytes / 2 / pagesFor(columns_);
    return memory_.data() + (page % pagesFor(columns_)) * pageStride;
}

void Video::setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    cursors_[page & 7] = {row, column};
    touch(page & 7);
}

void Video::scrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                     std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    const int lastRow = std::min<int>(bottom, rows - 1);
    const int lastColumn = std::min<int>(right, columns_ - 1);
    if (top > lastRow || left > lastColumn) return;
    const int height = lastRow - top + 1;
    // A count of 0, or one at least the window's height, blanks the whole window.
    const int shift = (lines == 0 || lines >= height) ? height : lines;
    Cell* page = pageBase(0);
    // Going down is what makes copying in place work: each row is read from below before it is
    // itself overwritten.
    for (int row = top; row <= lastRow; ++row) {
        for (int column = left; column <= lastColumn; ++column) {
            const int from = row + shift;
            page[row * columns_ + column] =
                from <= lastRow ? page[from * columns_ + column] : Cell{0x20, attribute};
        }
    }
    touch(0);
}

void Video::writeCharAttr(std::uint8_t page, std::uint8_t character, std::uint8_t attribute,
                          std::uint16_t count) {
    const CursorPosition at = cursors_[page & 7];
    Cell* base = pageBase(page & 7);
    int offset = at.row * columns_ + at.column;
    // The run goes on into following rows but stops at the page's end: from row 24, column 78 of
    // 80, a count of 5 writes two cells. The cursor stays put.
    for (int i = 0; i < count && offset < pageCells(); ++i, ++offset) {
        base[offset] = {character, attribute};
    }
    touch(page & 7);
}

void Video::teletype(std::uint8_t character) {
    CursorPosition at = cursors_[0];
    // Keeps the column, so a new line at the left edge needs a carriage return too. On the last
    // row the text moves up and the cursor stays.
    auto lineFeed = [&] {
        if (at.row + 1 >= rows) {
            scrollUp(1, 0x07, 0, 0, rows - 1, static_cast<std::uint8_t>(columns_ - 1));
        } else {
            ++at.row;
        }
    };
    switch (character) {
        case 0x0D:
            at.column = 0;
            break;
        case 0x0A:
            lineFeed();
            break;
        case 0x08:
            if (at.column > 0) --at.column;
            break;
        case 0x07:
            break;  // the bell is not sounded by the console output
        default: {
            // setCursor() takes any position, so the offset is held to the page's last cell.
            Cell& target = pageBase(0)[std::min(at.row * columns_ + at.column, pageCells() - 1)];
            target.character = character;  // teletype output keeps the cell's attribute
            if (at.column + 1 >= columns_) {
                at.column = 0;
                lineFeed();
            } else {
                ++at.column;
            }
        }
    }
    cursors_[0] = at;
    touch(0);
}

}  // namespace pc
