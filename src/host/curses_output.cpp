#include "host/curses_output.h"

#include <curses.h>

namespace host {

namespace {

attr_t cursesAttributes(std::uint8_t style) {
    attr_t attributes = A_NORMAL;
    if (style & CellStyle::bold) attributes |= A_BOLD;
    if (style & CellStyle::reverse) attributes |= A_REVERSE;
    return attributes;
}

void drawCell(int row, int column, const GridCell& cell) {
    const wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), 0};
    cchar_t c;
    setcchar(&c, text, cursesAttributes(cell.style), 0, nullptr);
    mvadd_wch(row, column, &c);
}

}  // namespace

void CursesOutput::show(const CellGrid& grid) {
    if (shown_ && *shown_ == grid) return;  // the usual case while the machine idles
    bool changed = false;
    if (!shown_ || shown_->columns() != grid.columns() || shown_->rows() != grid.rows()) {
        // A whole redraw: the terminal is cleared, and the grid's blanks are already there.
        clearok(curscr, TRUE);
        erase();
        shown_ = CellGrid(grid.columns(), grid.rows());
        changed = true;
    }
    for (const GridPosition& at : changedCells(*shown_, grid)) {
        drawCell(at.row, at.column, grid.cell(at.row, at.column));
        changed = true;
    }
    if (grid.cursor != shown_->cursor) changed = true;
    if (!changed) return;
    if (grid.cursor) {
        if (!cursorVisible_) curs_set(1);
        move(grid.cursor->row, grid.cursor->column);
    } else if (cursorVisible_) {
        curs_set(0);
    }
    cursorVisible_ = grid.cursor.has_value();
    wrefresh(stdscr);
    shown_ = grid;
}

}  // namespace host
