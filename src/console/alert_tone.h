#pragma once
#include "pc/machine.h"

namespace console {

// About 1165 Hz on the speaker for 16384 loop iterations (58 ms on a 4.77 MHz 8088); port 61h
// is left exactly as it was found.
void beep(pc::Machine& pc);

}  // namespace console
