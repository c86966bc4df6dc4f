#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// How a cell is drawn: flags that combine.
struct CellStyle {
    static constexpr std::uint8_t normal = 0;
    static constexpr std::uint8_t bold = 1;
    static constexpr std::uint8_t reverse = 2;
};

struct GridCell {
    char32_t glyph = U' ';  // a code point that takes one column
    std::uint8_t style = CellStyle::normal;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct GridPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const GridPosition&, const GridPosition&) = default;
};

// What the user's terminal shows, as a plain grid of cells of the terminal's size and where
// the cursor is (none: hidden). The render functions fill it; the output stage draws it. Its
// text forms are what tests read.
class CellGrid {
  public:
    CellGrid() = default;
    CellGrid(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool contains(int row, int column) const {
        return row >= 0 && row < rows_ && column >= 0 && column < columns_;
    }
    GridCell& cell(int row, int column) { return cells_[index(row, column)]; }
    const GridCell& cell(int row, int column) const { return cells_[index(row, column)]; }

    // Writes UTF-8 `text` from (row, column) on, one code point a cell, cut at the right edge;
    // gives the column after the text.
    int write(int row, int column, std::string_view text, std::uint8_t style = CellStyle::normal);

    std::optional<GridPosition> cursor;

    // A row as UTF-8, blanks at its end dropped; all rows so.
    std::string rowText(int row) const;
    std::vector<std::string> text() const;

    friend bool operator==(const CellGrid&, const CellGrid&) = default;

  private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<GridCell> cells_;
};

// UTF-8 for one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace host
