/*
 * Turns code page 437 codes and drawn glyphs into single ASCII characters by table lookup; the
 * grid pass rewrites glyphs in place and leaves styles and the cursor alone.
 */
#include "host/ascii_look_alikes.h"

#include <string_view>

namespace host {

namespace {

// 00h-1Fh, then 7Fh-FFh; 20h-7Eh are themselves.
constexpr std::string_view low = " oo****ooooo+dd*><|!PS_|^v><L-^v";
// Starts at 7Fh, then a row of sixteen for each high digit from 80h: C4h is index 45h, the '-' in
// the C0h row.
constexpr std::string_view high =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8pen"
    "=+><()/~o..vn2# ";
static_assert(low.size() == 0x20 && high.size() == 0x81, "one character a code");

// U+2581 (one eighth) to U+2588 (the full block).
constexpr std::string_view eighths = ".,:-=+*#";
static_assert(eighths.size() == 8);

}  // namespace

char asciiLookAlike(std::uint8_t code) {
    if (code < 0x20) return low[code];
    if (code < 0x7F) return static_cast<char>(code);
    return high[code - 0x7F];
}

char asciiLookAlikeOfGlyph(char32_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return static_cast<char>(glyph);
    // The offset from U+2581 is the index: U+2584 gives 3, '-'.
    if (glyph >= U'\u2581' && glyph <= U'\u2588') return eighths[glyph - U'\u2581'];
    return '?';
}

void useAsciiLookAlikes(CellGrid& grid) {
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            GridCell& cell = grid.cell(row, column);
            // A second pass changes nothing, as each result is ASCII and maps to itself.
            cell.glyph = static_cast<char32_t>(asciiLookAlikeOfGlyph(cell.glyph));
        }
    }
}

}  // namespace host
