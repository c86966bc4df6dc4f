#pragma once
#include "pc/video.h"

namespace app {

// The machine's last screen, its non-blank rows, on standard output once the user's terminal
// is given back, so that a closing message stays readable.
void printLastScreen(const pc::Video& video);

}  // namespace app
