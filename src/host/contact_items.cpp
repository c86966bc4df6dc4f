/*
 * Adds a contact's call and frequency to a panel line, each in a long and a short form.
 */
#include "host/contact_items.h"

#include <string>

namespace host {

void addContactItems(PanelLine& line, std::string_view call, bool dupe,
                     std::string_view megahertz) {
    if (!call.empty()) {
        line.add(PanelPart::essential, {"CALL " + std::string(call), std::string(call)});
        // Without a call, `dupe` has no effect.
        if (dupe) line.add(PanelPart::essential, {"DUPE", {}, CellStyle::reverse});
    }
    if (!megahertz.empty())
        line.add(PanelPart::detail, {std::string(megahertz) + " MHz", std::string(megahertz)});
}

}  // namespace host
