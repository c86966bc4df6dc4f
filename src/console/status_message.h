#pragma once
#include <string_view>

#include "pc/machine.h"

namespace console {

// Sets a one-line notice ("$"-terminated, under 80 characters) two rows below the cursor and
// leaves the cursor at column 0 two rows below the notice, scrolling the window as needed.
void showStatusMessage(pc::Machine& pc, std::string_view text);

}  // namespace console
