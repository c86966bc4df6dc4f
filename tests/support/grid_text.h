#pragma once
#include <string>
#include <vector>

#include "host/cell_grid.h"

namespace testing_support {

// A row as UTF-8, blanks at its end dropped; all rows so.
inline std::string rowText(const host::CellGrid& grid, int row) {
    int end = grid.columns();
    while (end > 0 && grid.cell(row, end - 1).glyph == U' ')
        --end;
    std::string text;
    for (int column = 0; column < end; ++column)
        host::appendUtf8(text, grid.cell(row, column).glyph);
    return text;
}
inline std::vector<std::string> gridText(const host::CellGrid& grid) {
    std::vector<std::string> rows;
    for (int row = 0; row < grid.rows(); ++row)
        rows.push_back(rowText(grid, row));
    return rows;
}

// A row's styles, a character a cell: '.' normal, 'b' bold, 'r' reverse, 'R' both; blanks of
// normal style at its end dropped.
inline std::string styleText(const host::CellGrid& grid, int row) {
    constexpr char marks[] = {'.', 'b', 'r', 'R'};
    std::string text;
    for (int column = 0; column < grid.columns(); ++column)
        text += marks[grid.cell(row, column).style & 3];
    auto end = static_cast<int>(text.size());
    while (end > 0 && text[end - 1] == '.' && grid.cell(row, end - 1).glyph == U' ')
        --end;
    text.resize(static_cast<std::size_t>(end));
    return text;
}

// The text of each run of cells in reverse video in a row, left to right.
inline std::vector<std::string> reverseRuns(const host::CellGrid& grid, int row) {
    std::vector<std::string> runs;
    bool inRun = false;
    for (int column = 0; column < grid.columns(); ++column) {
        const host::GridCell& cell = grid.cell(row, column);
        if (!(cell.style & host::CellStyle::reverse)) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.emplace_back();
        inRun = true;
        host::appendUtf8(runs.back(), cell.glyph);
    }
    return runs;
}

}  // namespace testing_support
