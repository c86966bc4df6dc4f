/*
 * Compares two grids cell by cell and lists the positions to redraw.
 */
#include "host/grid_output.h"

namespace host {

std::vector<GridPosition> changedCells(const CellGrid& shown, const CellGrid& next) {
    const bool sameSize = shown.columns() == next.columns() && shown.rows() == next.rows();
    std::vector<GridPosition> changed;
    for (int row = 0; row < next.rows(); ++row) {
        for (int column = 0; column < next.columns(); ++column) {
            // The size test comes first: with different sizes, `shown` may have no such cell to
            // read.
            if (!sameSize || shown.cell(row, column) != next.cell(row, column))
                changed.push_back({row, column});
        }
    }
    return changed;
}

}  // namespace host
