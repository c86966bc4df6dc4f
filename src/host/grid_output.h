#pragma once
#include <vector>

#include "host/cell_grid.h"

namespace host {

// Where grids are shown: the user's terminal, or a test's record.
class GridOutput {
  public:
    virtual ~GridOutput() = default;
    virtual void show(const CellGrid& grid) = 0;
    // What is on the terminal is no longer known (it was resized): the next grid is drawn whole.
    virtual void invalidate() = 0;
};

// The cells of `next` that differ from `shown`, row by row; every cell when the sizes differ.
std::vector<GridPosition> changedCells(const CellGrid& shown, const CellGrid& next);

}  // namespace host
