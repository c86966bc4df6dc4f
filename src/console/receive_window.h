#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace console {

// The teletype window: rows 0 to 21 of the screen, the only rows that scroll.
inline constexpr std::uint8_t windowBottomRow = 21;
inline constexpr std::uint8_t windowRightColumn = 79;

// What windowPutChar has seen since it last wrote a character; lives for the whole run.
struct WindowFlags {
    static constexpr std::uint8_t crSeen = 0x80;
    static constexpr std::uint8_t lfSeen = 0x40;
    std::uint8_t bits = 0;
    bool has(std::uint8_t flag) const { return bits & flag; }
};

// Shows one character with a teletype printer's line handling: CR to column 0, LF one row
// down, a CR without LF still starting a new line at the next character, wrap after column 79.
void windowPutChar(pc::Machine& pc, WindowFlags& flags, std::uint8_t ch);

}  // namespace console
