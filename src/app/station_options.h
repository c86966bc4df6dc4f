#pragma once
#include "app/options.h"
#include "app/session_config.h"

namespace app {

// The operator's station of the options: the call (patched into the identification too), the
// report, the macros and the contact log. Throws pc::UserError.
void setOperatorStation(SessionConfig& config, const Options& options);

}  // namespace app
