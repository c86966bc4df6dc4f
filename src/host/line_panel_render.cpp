/*
 * Writes the panel from left to right, each piece starting at the column that the write before it
 * returned, so no widths are computed here.
 */
#include "host/line_panel_render.h"

#include <string>

namespace host {

int renderLinePanel(Frame& frame, int row, std::string_view modeText,
                    const LinePanel::Indicators& indicators) {
    int column = frame.write(row, 0, " " + std::string(modeText) + " ", CellStyle::bold);
    for (const auto& indicator : indicators) {
        // Without this blank two lit neighbours would merge into one bar.
        column = frame.write(row, column, " ");
        column = frame.write(row, column, " " + std::string(indicator.label) + " ",
                             indicator.lit ? CellStyle::reverse : CellStyle::normal);
    }
    return column;
}

}  // namespace host
