#pragma once
#include <vector>

#include "host/frame.h"

namespace host {

// Where frames are shown: the user's terminal, or a test's record.
class FrameOutput {
  public:
    virtual ~FrameOutput() = default;
    virtual void show(const Frame& frame) = 0;
    // What is on the terminal is no longer known (it was resized): the next frame is drawn whole.
    virtual void invalidate() = 0;
};

// The cells of `next` that differ from `shown`, row by row; every cell when the sizes differ.
std::vector<FramePosition> changedCells(const Frame& shown, const Frame& next);

}  // namespace host
