#pragma once
#include "app/options.h"

namespace app {

// Runs the program on a machine driven by the scenario; gives the exit status.
int runHeadless(const Options& options);

}  // namespace app
