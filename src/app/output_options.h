#pragma once
#include "app/options.h"
#include "app/session_config.h"

namespace app {

// Refuses outputs that cannot be: standard output while the screen is in use, an output that is
// one of the inputs, two outputs that are one file. Throws pc::UserError.
void refuseBadOutputs(const Options& options);

// The log and the transcript of the options, checked and added to the run's outputs (opened as
// the run starts). Throws pc::UserError when one plainly cannot be written.
void addOutputs(SessionConfig& config, const Options& options);

}  // namespace app
