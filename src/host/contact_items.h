#pragma once
#include <string_view>

#include "host/panel_line.h"

namespace host {

// The contact's part of the panel: the other station's call ("CALL K1ABC", in short "K1ABC")
// with DUPE in reverse video beside it when it was worked before, both essentials that no
// notice pushes off, and the station's frequency ("14.085 MHz", in short "14.085"), a detail.
// Nothing for what is empty.
void addContactItems(PanelLine& line, std::string_view call, bool dupe, std::string_view megahertz);

}  // namespace host
