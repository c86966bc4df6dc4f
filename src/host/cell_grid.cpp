/*
 * Decodes UTF-8 text into the cells of a grid and encodes code points as UTF-8. Writing takes one
 * code point at a time and moves one column for each, inside the grid or not.
 */
#include "host/cell_grid.h"

namespace host {

namespace {

// The code point at `text[at]` (advancing `at`); a broken sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    // The number of bytes after the lead, which also sets its mask: E2h has 2 and keeps its low
    // four bits, so E2 96 88 becomes U+2588.
    const int length = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t codePoint = length == 0 ? lead : lead & (0x3F >> length);
    for (int i = 0; i < length; ++i) {
        // The byte that breaks a sequence is not consumed; the next call starts with it.
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return U'\uFFFD';
        codePoint = codePoint << 6 | (byte(at++) & 0x3F);
    }
    return codePoint;
}

}  // namespace

// U+00E9 takes the two-byte form, C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Negative sizes become 0. The cells are sized from the two members, which must stay declared
// before them.
CellGrid::CellGrid(int columns, int rows)
    : columns_(columns > 0 ? columns : 0),
      rows_(rows > 0 ? rows : 0),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

int CellGrid::write(int row, int column, std::string_view text, std::uint8_t style) {
    for (std::size_t at = 0; at < text.size();) {
        const char32_t glyph = nextCodePoint(text, at);
        // cell() checks no bounds, so this test must come first.
        if (contains(row, column)) cell(row, column) = {glyph, style};
        ++column;
    }
    return column;
}

}  // namespace host
