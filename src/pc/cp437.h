#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

// The glyph that the PC's display adapter shows for a character code (code page 437), as UTF-8.
// 00h and 20h are both a space; every other code has a visible glyph of one cell.
std::string_view cp437Glyph(std::uint8_t code);

}  // namespace pc
