#pragma once
#include <optional>

#include "host/frame_output.h"

namespace host {

// Frames into ncurses' standard screen: only the cells that changed since the frame shown last
// are written (all of them after a resize), then the cursor is placed or hidden and the
// terminal refreshed. Nothing is written when nothing changed.
class CursesOutput : public FrameOutput {
  public:
    void show(const Frame& frame) override;
    void invalidate() override { shown_.reset(); }

  private:
    std::optional<Frame> shown_;
    bool cursorVisible_ = true;
};

}  // namespace host
