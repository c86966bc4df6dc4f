#pragma once
#include <string_view>

#include "host/cell_grid.h"
#include "host/line_panel.h"

namespace host {

// The panel on one row: the mode text in bold, then each indicator as " LABEL ", in reverse
// video while lit, a blank between; cut at the grid's right edge. Gives the first column
// after it, from which the row is free.
int renderLinePanel(CellGrid& grid, int row, std::string_view modeText,
                    const LinePanel::Indicators& indicators);

}  // namespace host
