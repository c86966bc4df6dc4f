#include "host/machine_screen_render.h"

#include <array>
#include <string_view>

#include "pc/cp437.h"

namespace host {

std::uint8_t styleOfAttribute(std::uint8_t attribute) {
    std::uint8_t style = CellStyle::normal;
    if ((attribute & 0x70) && !(attribute & 0x07)) style |= CellStyle::reverse;
    if (attribute & 0x08) style |= CellStyle::bold;
    return style;
}

char32_t glyphOfCharacter(std::uint8_t character) {
    // Decoded once from the UTF-8 table.
    static const std::array<char32_t, 256> glyphs = [] {
        std::array<char32_t, 256> table{};
        for (int code = 0; code < 256; ++code) {
            Frame one(1, 1);
            one.write(0, 0, pc::cp437Glyph(static_cast<std::uint8_t>(code)));
            table[static_cast<std::size_t>(code)] = one.cell(0, 0).glyph;
        }
        return table;
    }();
    return glyphs[character];
}

void renderMachineScreen(Frame& frame, const pc::Video& video) {
    for (int row = 0; row < pc::Video::rows; ++row) {
        for (int column = 0; column < video.columns(); ++column) {
            if (!frame.contains(row, column)) continue;
            const pc::Cell& cell = video.cell(0, row, column);
            frame.cell(row, column) = {glyphOfCharacter(cell.character),
                                       styleOfAttribute(cell.attribute)};
        }
    }
    const pc::CursorPosition at = video.cursor(0);
    frame.cursor.reset();
    if (at.row < pc::Video::rows && at.column < video.columns() &&
        frame.contains(at.row, at.column)) {
        frame.cursor = FramePosition{at.row, at.column};
    }
}

}  // namespace host
