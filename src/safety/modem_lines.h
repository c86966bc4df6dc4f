#pragma once
#include <string>

namespace safety {

// Whether `device` is a terminal without modem lines (a pseudo-terminal, which may bridge to a
// rig elsewhere): RTS cannot be held down on it, and there is no RTS there to key anything.
// False for a port with modem lines and for anything that cannot be opened.
bool lacksModemLines(const std::string& device);

}  // namespace safety
