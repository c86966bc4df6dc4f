#pragma once
#include <string_view>

#include "host/frame.h"
#include "host/line_panel.h"

namespace host {

// The panel on one row: the mode text in bold, then each indicator as " LABEL ", in reverse
// video while lit, a blank between; cut at the frame's right edge. Gives the first column
// after it, from which the row is free.
int renderLinePanel(Frame& frame, int row, std::string_view modeText,
                    const LinePanel::Indicators& indicators);

}  // namespace host
