#pragma once
#include <optional>

#include "pc/keyboard.h"

namespace host {

// The PC key for what ncurses' get_wch gave: a function-key code (`isKeyCode`) or a character.
// Nothing for keys the PC has no equivalent of (and for KEY_RESIZE, which the caller handles).
std::optional<pc::Key> pcKeyFor(int code, bool isKeyCode);

}  // namespace host
