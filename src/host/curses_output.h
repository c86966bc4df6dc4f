#pragma once
#include <optional>

#include "host/grid_output.h"

namespace host {

// Grids into ncurses' standard screen: only the cells that changed since the grid shown last
// are written (all of them after a resize), then the cursor is placed or hidden and the
// terminal refreshed. Nothing is written when nothing changed.
class CursesOutput : public GridOutput {
  public:
    void show(const CellGrid& grid) override;
    void invalidate() override { shown_.reset(); }

  private:
    std::optional<CellGrid> shown_;
    bool cursorVisible_ = true;
};

}  // namespace host
