#include "host/panel_notice.h"

namespace host {

void renderPanelNotices(Frame& frame, const FrameLayout& layout,
                        std::initializer_list<std::string_view> texts) {
    if (layout.panelRow < 0) return;
    int column = layout.panelEnd + 1;
    for (const std::string_view text : texts) {
        if (text.empty()) continue;
        column = frame.write(layout.panelRow, column, " " + std::string(text) + " ",
                             CellStyle::reverse) +
                 1;
    }
}

}  // namespace host
