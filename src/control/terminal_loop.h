#pragma once
#include "control/program.h"

namespace control {

// Passes of one key at most and then, in receive mode, one shown character at most, until F10
// in receive mode.
void runTerminal(Program& program);
void drainReceiveRing(Program& program);

}  // namespace control
