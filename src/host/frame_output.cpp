/*
 * Compares two frames cell by cell, so that an output can redraw only the positions listed.
 */
#include "host/frame_output.h"

namespace host {

std::vector<FramePosition> changedCells(const Frame& shown, const Frame& next) {
    const bool sameSize = shown.columns() == next.columns() && shown.rows() == next.rows();
    std::vector<FramePosition> changed;
    for (int row = 0; row < next.rows(); ++row) {
        for (int column = 0; column < next.columns(); ++column) {
            // The size test must come first: with different sizes a position in `next` may lie
            // outside `shown`, and `cell` does not check.
            if (!sameSize || shown.cell(row, column) != next.cell(row, column))
                changed.push_back({row, column});
        }
    }
    return changed;
}

}  // namespace host
