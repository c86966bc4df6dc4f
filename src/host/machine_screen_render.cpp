/*
 * Draws the machine's text page into a grid of cells, translating each character code to a glyph
 * and each attribute to a style. The same style translation decides whether a row counts as blank,
 * so that test agrees with what would be drawn.
 */
#include "host/machine_screen_render.h"

#include <array>
#include <string_view>

#include "host/ascii_look_alikes.h"
#include "pc/cp437.h"

namespace host {

std::uint8_t styleOfAttribute(std::uint8_t attribute) {
    std::uint8_t style = CellStyle::normal;
    // Reverse needs a background bit and a foreground whose low three bits are 0: 70h is reverse,
    // 78h reverse and bold, while 17h stays normal.
    if ((attribute & 0x70) && !(attribute & 0x07)) style |= CellStyle::reverse;
    if (attribute & 0x08) style |= CellStyle::bold;
    return style;
}

char32_t glyphOfCharacter(std::uint8_t character) {
    // Decoded once from the UTF-8 table.
    static const std::array<char32_t, 256> glyphs = [] {
        std::array<char32_t, 256> table{};
        for (int code = 0; code < 256; ++code) {
            CellGrid one(1, 1);
            one.write(0, 0, pc::cp437Glyph(static_cast<std::uint8_t>(code)));
            table[static_cast<std::size_t>(code)] = one.cell(0, 0).glyph;
        }
        return table;
    }();
    return glyphs[character];
}

void renderMachineScreen(CellGrid& grid, const pc::Video& video, const ScreenRendering& how) {
    // With row 23 left out, page row 24 lands on grid row 23. The row left out would map to 23 as
    // well, so callers skip it first.
    const auto gridRow = [&](int row) {
        return how.leftOutRow >= 0 && row > how.leftOutRow ? row - 1 : row;
    };
    for (int row = 0; row < pc::Video::rows; ++row) {
        if (row == how.leftOutRow) continue;
        for (int column = 0; column < video.columns(); ++column) {
            if (!grid.contains(gridRow(row), column)) continue;
            const pc::Cell& cell = video.cell(0, row, column);
            const char32_t glyph = how.asciiGlyphs
                                       ? static_cast<char32_t>(asciiLookAlike(cell.character))
                                       : glyphOfCharacter(cell.character);
            grid.cell(gridRow(row), column) = {glyph, styleOfAttribute(cell.attribute)};
        }
    }
    const pc::CursorPosition at = video.cursor(0);
    // Hidden first, so that a position the grid already held cannot outlast a cursor that fails
    // the tests below.
    grid.cursor.reset();
    if (at.row < pc::Video::rows && at.row != how.leftOutRow && at.column < video.columns() &&
        grid.contains(gridRow(at.row), at.column)) {
        grid.cursor = GridPosition{gridRow(at.row), at.column};
    }
}

bool rowIsBlank(const pc::Video& video, int row) {
    const pc::CursorPosition at = video.cursor(0);
    if (at.row == row && at.column < video.columns()) return false;
    for (int column = 0; column < video.columns(); ++column) {
        // Codes 00h and 20h both count as blank, but a blank in bold or reverse makes the row
        // count as used.
        const pc::Cell& cell = video.cell(0, row, column);
        if ((cell.character != 0x00 && cell.character != 0x20) ||
            styleOfAttribute(cell.attribute) != CellStyle::normal)
            return false;
    }
    return true;
}

}  // namespace host
