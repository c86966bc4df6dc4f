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
    bool whole = false;
    if (!shown_ || shown_->columns() != grid.columns() || shown_->rows() != grid.rows()) {
        // A whole redraw: the terminal is cleared, and the grid's blanks are already there.
        clearok(curscr, TRUE);
        erase();
        shown_ = CellGrid(grid.columns(), grid.rows());
        changed = true;
        whole = true;
    }
    for (const GridPosition& at : changedCells(*shown_, grid)) {
        drawCell(at.row, at.column, grid.cell(at.row, at.column));
        changed = true;
    }
    if (grid.cursor != shown_->cursor) changed = true;
    if (!changed) return;
    // The terminal may have lost what was sent before a whole redraw (output dropped while it
    // did not read): the cursor is shown or hidden again, whatever ncurses thinks it is.
    const bool visible = grid.cursor.has_value();
    if (whole) curs_set(visible ? 0 : 1);
    if (whole || visible != cursorVisible_) curs_set(visible ? 1 : 0);
    if (grid.cursor) move(grid.cursor->row, grid.cursor->column);
    cursorVisible_ = visible;
    wrefresh(stdscr);
    shown_ = grid;
}

}  // namespace host
