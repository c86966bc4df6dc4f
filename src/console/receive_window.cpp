/*
 * Prints characters at the machine's cursor and does the line handling by reading that position
 * back and setting a new one. The caller's flags carry a CR or LF over to the next call, so the
 * same flags must be passed each time.
 */
#include "console/receive_window.h"

#include "console/console_services.h"

namespace console {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

void scrollWindowByOne(pc::Machine& pc) {
    // Rows below the window are left out, which keeps the function key line on row 24 in place.
    scrollWindowUp(pc, 1, 0, 0, windowBottomRow, windowRightColumn);
}

// One row down in the same column, scrolling the window at its bottom.
void lineFeedStep(pc::Machine& pc) {
    const pc::CursorPosition at = getCursor(pc);
    int row = at.row + 1;
    if (row > windowBottomRow) {
        scrollWindowByOne(pc);
        row = windowBottomRow;
    }
    setCursor(pc, static_cast<std::uint8_t>(row), at.column);
}

}  // namespace

void windowPutChar(pc::Machine& pc, WindowFlags& flags, std::uint8_t ch) {
    if (ch == cr) {
        flags.bits |= WindowFlags::crSeen;
        setCursor(pc, getCursor(pc).row, 0);
        return;
    }
    if (ch == lf) {
        flags.bits |= WindowFlags::lfSeen;
        lineFeedStep(pc);
        return;
    }
    // The line feed a lone CR still owes: CR, A puts the A on the next row, while in CR, LF, A the
    // LF has already moved down and nothing is added.
    if (flags.has(WindowFlags::crSeen) && !flags.has(WindowFlags::lfSeen)) lineFeedStep(pc);
    writeCharAttr(pc, ch);
    flags.bits = 0;
    const pc::CursorPosition at = getCursor(pc);
    if (at.column + 1 <= windowRightColumn) {
        setCursor(pc, at.row, static_cast<std::uint8_t>(at.column + 1));
        return;
    }
    // Past the last column: from row 21, column 79, the window scrolls and the cursor lands on row
    // 21, column 0.
    int row = at.row + 1;
    if (row > windowBottomRow) {
        scrollWindowByOne(pc);
        row = windowBottomRow;
    }
    setCursor(pc, static_cast<std::uint8_t>(row), 0);
}

}  // namespace console
