#include "host/line_panel_render.h"

#include <string>

namespace host {

int renderLinePanel(CellGrid& grid, int row, std::string_view modeText,
                    const LinePanel::Indicators& indicators) {
    int column = grid.write(row, 0, " " + std::string(modeText) + " ", CellStyle::bold);
    for (const auto& indicator : indicators) {
        column = grid.write(row, column, " ");
        column = grid.write(row, column, " " + std::string(indicator.label) + " ",
                            indicator.lit ? CellStyle::reverse : CellStyle::normal);
    }
    return column;
}

}  // namespace host
