/*
 * Queues the mode text and the lights on the panel's row in the order given; nothing is drawn
 * until PanelLine::render has chosen full or short forms for the row.
 */
#include "host/line_panel_render.h"

#include <string>

namespace host {

void addLinePanel(PanelLine& line, std::string_view modeText, std::string_view briefModeText,
                  const LinePanel::Indicators& indicators) {
    line.add(PanelPart::essential,
             {" " + std::string(modeText) + " ", std::string(briefModeText), CellStyle::bold});
    for (const auto& indicator : indicators) {
        line.add(PanelPart::essential, {" " + std::string(indicator.label) + " ", indicator.label,
                                        indicator.lit ? CellStyle::reverse : CellStyle::normal});
    }
}

}  // namespace host
