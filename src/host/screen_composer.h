#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cell_grid.h"
#include "host/line_panel.h"
#include "host/machine_screen_render.h"
#include "host/panel_line.h"
#include "pc/machine.h"

namespace host {

// Where the composed grid has room left for more: the panel's row (-1 when the terminal has
// none) with the items put on it so far, and the rows free for more, from freeRow up to
// freeEnd (below the panel, or at 25 rows the blank row above it).
struct GridLayout {
    int panelRow = -1;
    PanelLine panel;
    int freeRow = 0;
    int freeEnd = 0;
};

// A further indicator: items for the panel's row, and rows drawn into the room below that the
// layout gives; it moves the layout past what it drew, so that the layers after it find the
// room left. The panel's row is laid out once all layers have put their items on it.
using GridLayer = std::function<void(CellGrid&, GridLayout&)>;

// The grid of a terminal of a given size: the machine's page 0 at the top left, the line
// panel on the row below it when there is one, then the added layers in order; a terminal too
// small for the page gets the notice alone. A terminal one row short (24 rows, the common
// default) is shown the page without its row 23 while that row is blank, as it is whenever
// the terminal runs: the function-key line then sits on the terminal's last row. At 24 and 25
// rows the panel takes a row of the page that the program leaves blank, the one above the
// function-key line (row 22 at 24 rows; row 23, else 22, at 25), and none while neither is
// blank, so that the program's own text is never covered; at 25 rows a blank row 22 is then
// free for the layers.
class ScreenComposer {
  public:
    ScreenComposer(pc::Machine& machine, LinePanel& panel);

    bool fits(int columns, int rows) const;
    CellGrid compose(int columns, int rows);
    void addLayer(GridLayer layer) { layers_.push_back(std::move(layer)); }
    // The page's glyphs, and those of the panel and the layers, as ASCII look-alikes from now
    // on.
    void useAsciiGlyphs() {
        rendering_.asciiGlyphs = true;
        shown_ = {};
    }

    static constexpr int rowLeftOutWhenShort = 23;

  private:
    // What the screen and the panel show; while it stays the same, so does their rendering,
    // and an idle terminal's frequent updates cost a copy.
    struct Shown {
        int columns = -1, rows = -1;
        std::uint64_t generation = 0;
        int leftOutRow = -1;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void renderBase(const Shown& shown);

    pc::Machine& machine_;
    LinePanel& panel_;
    std::vector<GridLayer> layers_;
    int leftOutRow(int rows) const;
    // The grid's row for the panel at that size (-1: none).
    int panelRow(int rows) const;

    ScreenRendering rendering_;
    Shown shown_;
    CellGrid base_;
};

}  // namespace host
