/*
 * Draws a notice in reverse video just past the panel, or nothing without a panel row or text.
 */
#include "host/first_keying_notice.h"

namespace host {

void renderPanelNotice(Frame& frame, const FrameLayout& layout, std::string_view text) {
    if (layout.panelRow < 0 || text.empty()) return;
    frame.write(layout.panelRow, layout.panelEnd + 1, " " + std::string(text) + " ",
                CellStyle::reverse);
}

}  // namespace host
