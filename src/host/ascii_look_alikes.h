#pragma once
#include <cstdint>

namespace host {

// A printable ASCII character that looks like, or stands for, the code page 437 glyph of a
// character code, for a terminal whose locale cannot show the glyphs themselves: letters
// without their accents, box lines as + - | =, blocks as #, the sun 0Fh (the framing and
// control marker) as *.
char asciiLookAlike(std::uint8_t code);

}  // namespace host
