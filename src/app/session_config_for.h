#pragma once
#include "app/options.h"
#include "app/session_config.h"

namespace app {

// The session that the command line asks for. Everything the user can get wrong is checked
// before any file is opened for writing; what is wrong throws pc::UserError with its one-line
// message (the scenario's FILE:LINE, a file that cannot be read or written, an option that
// does not fit the run).
SessionConfig sessionConfigFor(const Options& options);

}  // namespace app
