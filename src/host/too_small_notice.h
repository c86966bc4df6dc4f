#pragma once
#include "host/frame.h"

namespace host {

// In place of the screen when the terminal cannot hold it: one line in the middle row, saying
// the size needed and the frame's own, cut at the right edge.
void renderTooSmallNotice(Frame& frame, int neededColumns, int neededRows);

}  // namespace host
