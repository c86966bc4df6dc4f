#pragma once
#include "host/cell_grid.h"

namespace host {

// In place of the screen when the terminal cannot hold it: one line in the middle row, saying
// the size needed and the grid's own, cut at the right edge.
void renderTooSmallNotice(CellGrid& grid, int neededColumns, int neededRows);

}  // namespace host
