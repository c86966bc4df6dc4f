/*
 * Lays the macros out from left to right over the layout's free rows, wrapping at the grid's edge,
 * and moves freeRow past the rows used so that later layers start below.
 */
#include "host/macro_bank_render.h"

#include <string>

namespace host {

namespace {

std::string shortKeyName(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == std::string::npos) return name;
    // Clearing bit 20h makes an ASCII letter upper case: "shift-F1" becomes "S-F1".
    return std::string(1, static_cast<char>(name[0] & ~0x20)) + name.substr(dash);
}

}  // namespace

void renderMacroBank(CellGrid& grid, GridLayout& layout, const MacroBank& bank) {
    int row = layout.freeRow;
    int column = 0;
    for (const Macro& macro : bank.macros()) {
        const std::string key = " " + shortKeyName(macro.keyName) + " ";
        const std::string entry = key + macro.label + " ";
        const int width = static_cast<int>(entry.size());
        // An entry wider than the grid stays at column 0, as wrapping would gain it nothing.
        if (column > 0 && column + width > grid.columns()) {
            ++row;
            column = 0;
        }
        if (row >= layout.freeEnd) {
            layout.freeRow = row;
            return;
        }
        const int after = grid.write(row, column, key, CellStyle::reverse);
        column = grid.write(row, after, macro.label + " ") + 1;
    }
    layout.freeRow = column > 0 ? row + 1 : row;
}

}  // namespace host
