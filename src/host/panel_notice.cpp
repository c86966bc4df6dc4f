/*
 * Puts texts on the panel's row as notices, in the order given.
 */
#include "host/panel_notice.h"

namespace host {

void addPanelNotices(GridLayout& layout, std::initializer_list<std::string_view> texts) {
    if (layout.panelRow < 0) return;
    for (const std::string_view text : texts)
        layout.panel.addNotice(text);
}

}  // namespace host
