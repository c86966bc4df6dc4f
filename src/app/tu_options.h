#pragma once
#include <cstdint>

#include "app/options.h"
#include "tu/tu_settings.h"

namespace app {

// The software terminal unit's tones and rate of the options, checked: throws pc::UserError
// with the one-line reason.
tu::Settings tuSettingsFor(const Options& options);

// The scan code of the menu key of --mode (45, 74, 110: F1, F2, F3), pressed before the
// program starts so that it answers the first menu.
std::uint8_t modeScanCode(int mode);

}  // namespace app
