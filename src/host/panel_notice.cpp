#include "host/panel_notice.h"

namespace host {

void renderPanelNotices(CellGrid& grid, GridLayout& layout,
                        std::initializer_list<std::string_view> texts) {
    if (layout.panelRow < 0) return;
    int column = layout.panelEnd + 1;  // one past where the last notice ends
    for (const std::string_view text : texts) {
        if (text.empty()) continue;
        column =
            grid.write(layout.panelRow, column, " " + std::string(text) + " ", CellStyle::reverse) +
            1;
    }
    layout.panelEnd = column - 1;
}

}  // namespace host
