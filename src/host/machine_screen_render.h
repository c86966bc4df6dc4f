#pragma once
#include <cstdint>

#include "host/cell_grid.h"
#include "pc/video.h"

namespace host {

// The grid style of a PC text attribute: 07h is the terminal's normal colours, the bright bit
// is bold, and a background with a black foreground (70h) is reverse video.
std::uint8_t styleOfAttribute(std::uint8_t attribute);

// The code point of the glyph that code page 437 shows for a character code.
char32_t glyphOfCharacter(std::uint8_t character);

// How the page is drawn: its glyphs as ASCII look-alikes (a terminal that cannot show code page
// 437), and a row of the page left out, the rows below it one higher (-1: none).
struct ScreenRendering {
    bool asciiGlyphs = false;
    int leftOutRow = -1;
};

// The machine's page 0 into the grid's top left corner, each cell as its glyph, and the
// cursor where the machine's is (hidden when it is off the page or on a row left out).
void renderMachineScreen(CellGrid& grid, const pc::Video& video, const ScreenRendering& how = {});

// Whether a row of page 0 shows nothing: blanks in normal style, and not the cursor's row.
bool rowIsBlank(const pc::Video& video, int row);

}  // namespace host
