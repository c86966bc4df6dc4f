#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "line/scenario.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"

namespace app {

// The software terminal unit of the options, its files opened and its tones checked; prints
// the one-line reason and gives null when it cannot be used.
std::unique_ptr<tu::AfskTerminalUnit> openTerminalUnit(const Options& options);

// The scan code of the menu key of --mode (45, 74, 110: F1, F2, F3), pressed before the
// program starts so that it answers the first menu.
std::uint8_t modeScanCode(int mode);

}  // namespace app
