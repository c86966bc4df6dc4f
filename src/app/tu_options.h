#pragma once
#include <cstdint>
#include <string>

#include "app/options.h"
#include "app/session_config.h"
#include "tu/tu_settings.h"

namespace app {

// The software terminal unit's tones and rate of the options, checked: throws pc::UserError
// with the one-line reason.
tu::Settings tuSettingsFor(const Options& options);

// The software TU of the options: its settings, and the recording or sound card each way (an
// argument that names no file is a sound card). Throws pc::UserError.
SoftwareTuLine softwareTuLineFor(const Options& options);

// The station of the software TU: its PTT as --ptt names it (checked, not yet opened) and its
// watchdog. Throws pc::UserError.
StationConfig stationFor(const Options& options, const std::string& lockDirectory);

// The scan code of the menu key of --mode (45, 74, 110: F1, F2, F3), pressed before the
// program starts so that it answers the first menu.
std::uint8_t modeScanCode(int mode);

}  // namespace app
