/*
 * Builds the terminal's grid in two stages. The machine's page goes into a kept base grid, redrawn
 * when the size, the video generation or the row left out changes; each compose then copies that
 * base and adds the panel and the layers. The layers run before the panel's row is rendered,
 * because they may still put items on it.
 */
#include "host/screen_composer.h"

#include "host/ascii_look_alikes.h"
#include "host/line_panel_render.h"
#include "host/too_small_notice.h"

namespace host {

ScreenComposer::ScreenComposer(pc::Machine& machine, LinePanel& panel)
    : machine_(machine), panel_(panel) {}

int ScreenComposer::leftOutRow(int rows) const {
    return rows == pc::Video::rows - 1 && rowIsBlank(machine_.video(), rowLeftOutWhenShort)
               ? rowLeftOutWhenShort
               : -1;
}

int ScreenComposer::panelRow(int rows) const {
    if (rows > pc::Video::rows) return pc::Video::rows;
    const pc::Video& video = machine_.video();
    if (rows == pc::Video::rows && rowIsBlank(video, 23)) return 23;
    // Row 22 of the page is the grid's row 22 at either size (at 24 rows only row 23 is left
    // out, below it).
    return rowIsBlank(video, 22) ? 22 : -1;
}

bool ScreenComposer::fits(int columns, int rows) const {
    return (rows >= pc::Video::rows || leftOutRow(rows) >= 0) &&
           columns >= machine_.video().columns();
}

CellGrid ScreenComposer::compose(int columns, int rows) {
    const bool fitting = fits(columns, rows);
    const Shown now{columns, rows, machine_.video().generation(), leftOutRow(rows)};
    // The initial `shown_` has -1 columns, and useAsciiGlyphs restores that state, which forces a
    // redraw here.
    if (now != shown_) renderBase(now);
    CellGrid grid = base_;
    if (!fitting) return grid;
    GridLayout room;
    room.panelRow = panelRow(rows);
    // Equal bounds mean no free rows. A 30-row terminal gets rows 26 to 29, below the panel on row
    // 25.
    room.freeRow = room.freeEnd = rows;
    if (rows > pc::Video::rows) {
        room.freeRow = pc::Video::rows + 1;
    } else if (room.panelRow == 23 && rowIsBlank(machine_.video(), 22)) {
        room.freeRow = 22;
        room.freeEnd = 23;
    }
    if (room.panelRow >= 0)
        addLinePanel(room.panel, panel_.modeText(), panel_.briefModeText(),
                     panel_.indicators(machine_));
    for (const auto& layer : layers_)
        layer(grid, room);
    if (room.panelRow >= 0) room.panel.render(grid, room.panelRow);
    // The base already has look-alikes; this pass is for what the panel and the layers wrote over
    // it.
    if (rendering_.asciiGlyphs) useAsciiLookAlikes(grid);
    return grid;
}

void ScreenComposer::renderBase(const Shown& shown) {
    shown_ = shown;
    base_ = CellGrid(shown.columns, shown.rows);
    if (!fits(shown.columns, shown.rows)) {
        renderTooSmallNotice(base_, machine_.video().columns(), pc::Video::rows);
        return;
    }
    // Must be set before the drawing, which shifts the rows below it by this value.
    rendering_.leftOutRow = shown.leftOutRow;
    renderMachineScreen(base_, machine_.video(), rendering_);
}

}  // namespace host
