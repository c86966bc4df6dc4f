#pragma once
#include <string>
#include <string_view>

namespace app {

// A message as one line of plain text for standard error: control bytes (from a file name or a
// value the user gave) shown as \xHH, as a scenario's messages show them, so that none can move
// the cursor, clear the screen or end the line.
std::string oneLine(std::string_view message);

}  // namespace app
