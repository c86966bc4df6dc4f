#pragma once
#include <cstdint>

#include "comport/adapter.h"
#include "console/receive_window.h"
#include "murray/terminal_flags.h"

namespace murray {

// Echoes a typed key and puts it on the line: in Murray code with the case shift it needs and
// LF after CR (keys without a code beep), or in ASCII as it is, also with LF after CR.
void transmitTypedKey(comport::Adapter& adapter, console::WindowFlags& window, TerminalFlags& flags,
                      std::uint8_t key);

}  // namespace murray
