#pragma once
#include <cstdint>

#include "host/cell_grid.h"

namespace host {

// A printable ASCII character that looks like, or stands for, the code page 437 glyph of a
// character code, for a terminal whose locale cannot show the glyphs themselves: letters
// without their accents, box lines as + - | =, blocks as #, the sun 0Fh (the framing and
// control marker) as *.
char asciiLookAlike(std::uint8_t code);

// The same for a glyph the panel and the indicators draw: the eighths of a block (the level
// bars, the tuning strip) as a ramp from '.' to '#', anything else beyond ASCII as '?'.
char asciiLookAlikeOfGlyph(char32_t glyph);

// Every cell of the grid in ASCII look-alikes.
void useAsciiLookAlikes(CellGrid& grid);

}  // namespace host
