/*
 * Each update reads the size afresh, composes a whole grid for it and keeps that grid as the last
 * one shown, while a resize only invalidates the output.
 */
#include "host/screen_view.h"

#include <curses.h>

#include <utility>

#include "host/curses_output.h"

namespace host {

ScreenView::ScreenView(pc::Machine& machine, LinePanel& panel)
    : ownOutput_(std::make_unique<CursesOutput>()),
      output_(*ownOutput_),
      size_([] {
          // Read at every update, so ncurses must have started before the first one.
          return TerminalSize{COLS, LINES};
      }),
      composer_(machine, panel) {}

ScreenView::ScreenView(pc::Machine& machine, LinePanel& panel, GridOutput& output,
                       std::function<TerminalSize()> size)
    : output_(output), size_(std::move(size)), composer_(machine, panel) {}

ScreenView::~ScreenView() = default;

void ScreenView::update() {
    const TerminalSize size = size_();
    last_ = composer_.compose(size.columns, size.rows);
    output_.show(last_);
}

void ScreenView::resized() {
    output_.invalidate();
}

}  // namespace host
