#pragma once
#include <functional>
#include <memory>

#include "host/cell_grid.h"
#include "host/grid_output.h"
#include "host/line_panel.h"
#include "host/screen_composer.h"
#include "pc/machine.h"

namespace host {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// Shows the machine's page 0 and the line panel in the user's terminal: each update composes
// the grid of the terminal's present size and hands it to the output, which draws what changed.
class ScreenView {
  public:
    // In ncurses' standard screen, at its size.
    ScreenView(pc::Machine& machine, LinePanel& panel);
    // On `output`, at the size that `size` gives.
    ScreenView(pc::Machine& machine, LinePanel& panel, GridOutput& output,
               std::function<TerminalSize()> size);
    ~ScreenView();
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;

    void update();   // composes the grid and shows it
    void resized();  // the terminal's size changed: the next grid is drawn whole

    // A further indicator, composed after the screen and the panel.
    void addLayer(GridLayer layer) { composer_.addLayer(std::move(layer)); }
    void useAsciiGlyphs() { composer_.useAsciiGlyphs(); }
    const CellGrid& lastGrid() const { return last_; }

  private:
    std::unique_ptr<GridOutput> ownOutput_;
    GridOutput& output_;
    std::function<TerminalSize()> size_;
    ScreenComposer composer_;
    CellGrid last_;
};

}  // namespace host
