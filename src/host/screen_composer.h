#pragma once
#include <functional>
#include <vector>

#include "host/frame.h"
#include "host/line_panel.h"
#include "pc/machine.h"

namespace host {

// Where the composed frame has room left for more: the panel's row (-1 when the terminal has
// none) and its first free column, and the first row below the panel.
struct FrameLayout {
    int panelRow = -1;
    int panelEnd = 0;
    int freeRow = 0;
};

// A further indicator, drawn over the screen and the panel into the room that the layout gives.
using FrameLayer = std::function<void(Frame&, const FrameLayout&)>;

// The frame of a terminal of a given size: the machine's page 0 at the top left, the line
// panel on the row below it when there is one, then the added layers in order; a terminal too
// small for the page gets the notice alone.
class ScreenComposer {
  public:
    ScreenComposer(pc::Machine& machine, LinePanel& panel);

    bool fits(int columns, int rows) const;
    Frame compose(int columns, int rows);
    void addLayer(FrameLayer layer) { layers_.push_back(std::move(layer)); }

  private:
    pc::Machine& machine_;
    LinePanel& panel_;
    std::vector<FrameLayer> layers_;
};

}  // namespace host
