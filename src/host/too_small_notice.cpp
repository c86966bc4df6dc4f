/*
 * Puts a single line of text on the grid in place of the screen.
 */
#include "host/too_small_notice.h"

#include <string>

namespace host {

void renderTooSmallNotice(CellGrid& grid, int neededColumns, int neededRows) {
    const std::string text = "rtty needs a terminal of at least " + std::to_string(neededColumns) +
                             "x" + std::to_string(neededRows) + " (this one is " +
                             std::to_string(grid.columns()) + "x" + std::to_string(grid.rows()) +
                             ")";
    // A grid of 60 columns and 20 rows gets it in row 10, its size given as 60x20.
    grid.write(grid.rows() / 2, 0, text);
    grid.cursor.reset();
}

}  // namespace host
