#pragma once
#include "host/cell_grid.h"
#include "host/macro_bank.h"
#include "host/screen_composer.h"

namespace host {

// The bank below the panel where the terminal has rows for it: each macro as its key, short
// ("S-F1", "C-F1", "A-F1"), and its label, as many to a row as fit; what does not fit is left
// out.
void renderMacroBank(CellGrid& grid, GridLayout& layout, const MacroBank& bank);

}  // namespace host
