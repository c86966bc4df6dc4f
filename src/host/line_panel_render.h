#pragma once
#include <string_view>

#include "host/line_panel.h"
#include "host/panel_line.h"

namespace host {

// The line's part of the panel, essentials all: the mode in bold, then each indicator, in
// reverse video while lit; in full as " 45.00 5N1.5 " and " DTR ", in short as "45Bd" and
// "DTR".
void addLinePanel(PanelLine& line, std::string_view modeText, std::string_view briefModeText,
                  const LinePanel::Indicators& indicators);

}  // namespace host
