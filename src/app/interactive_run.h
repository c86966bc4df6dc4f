#pragma once
#include "app/options.h"

namespace app {

// Runs the program in the user's terminal in real time; gives the exit status (128 + the
// signal's number when a signal stopped it).
int runInteractive(const Options& options);

}  // namespace app
