/*
 * Draws a frame on the curses screen by writing only what differs from `shown_`, the copy of the
 * frame drawn last. When there is no such copy or its size differs, a blank one takes its place,
 * so the same comparison serves a full redraw.
 */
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

void drawCell(int row, int column, const FrameCell& cell) {
    // setcchar takes a zero-terminated wide string.
    const wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), 0};
    cchar_t c;
    setcchar(&c, text, cursesAttributes(cell.style), 0, nullptr);
    mvadd_wch(row, column, &c);
}

}  // namespace

void CursesOutput::show(const Frame& frame) {
    if (shown_ && *shown_ == frame) return;  // the usual case while the machine idles
    bool changed = false;
    if (!shown_ || shown_->columns() != frame.columns() || shown_->rows() != frame.rows()) {
        // A whole redraw: the terminal is cleared, and the frame's blanks are already there.
        clearok(curscr, TRUE);
        erase();
        shown_ = Frame(frame.columns(), frame.rows());
        // Set even if no cell differs, so that an empty frame still reaches wrefresh and clears
        // the terminal.
        changed = true;
    }
    for (const FramePosition& at : changedCells(*shown_, frame)) {
        drawCell(at.row, at.column, frame.cell(at.row, at.column));
        changed = true;
    }
    if (frame.cursor != shown_->cursor) changed = true;
    if (!changed) return;
    if (frame.cursor) {
        // The cursor is placed after the cells, as drawing them moves it. curs_set is called only
        // when visibility changes.
        if (!cursorVisible_) curs_set(1);
        move(frame.cursor->row, frame.cursor->column);
    } else if (cursorVisible_) {
        curs_set(0);
    }
    cursorVisible_ = frame.cursor.has_value();
    wrefresh(stdscr);
    shown_ = frame;
}

}  // namespace host
