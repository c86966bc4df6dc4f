#pragma once
#include <string>

#include "app/options.h"
#include "app/session_config.h"

namespace app {

// The scenario of --script, if any, checked against the line: a run whose line is a device or
// the software TU takes keys from it only. Throws pc::UserError.
line::Scenario scenarioFor(const Options& options);

// Where lock files go: --lock-dir, else /run/lock, else /var/lock.
std::string lockDirectoryFor(const Options& options);

// What COM1's line is bound to: the serial device of --line, the software TU, or the
// scenario's line. Throws pc::UserError.
LineBinding lineBindingFor(const Options& options, const std::string& lockDirectory);

}  // namespace app
