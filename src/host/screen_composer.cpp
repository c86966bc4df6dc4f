#include "host/screen_composer.h"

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

bool ScreenComposer::fits(int columns, int rows) const {
    return (rows >= pc::Video::rows || leftOutRow(rows) >= 0) &&
           columns >= machine_.video().columns();
}

CellGrid ScreenComposer::compose(int columns, int rows) {
    const bool fitting = fits(columns, rows);
    Shown now{columns, rows, machine_.video().generation(), {}, 0, leftOutRow(rows)};
    LinePanel::Indicators indicators{};
    if (fitting && rows > pc::Video::rows) {
        now.mode = panel_.modeText();
        indicators = panel_.indicators(machine_);
        for (std::size_t i = 0; i < indicators.size(); ++i)
            now.lights |= indicators[i].lit ? 1u << i : 0u;
    }
    if (now != shown_) renderBase(now, indicators);
    CellGrid grid = base_;
    if (fitting) {
        GridLayout room = layout_;
        for (const auto& layer : layers_)
            layer(grid, room);
    }
    return grid;
}

void ScreenComposer::renderBase(const Shown& shown, const LinePanel::Indicators& indicators) {
    shown_ = shown;
    base_ = CellGrid(shown.columns, shown.rows);
    layout_ = GridLayout{};
    if (!fits(shown.columns, shown.rows)) {
        renderTooSmallNotice(base_, machine_.video().columns(), pc::Video::rows);
        return;
    }
    rendering_.leftOutRow = shown.leftOutRow;
    renderMachineScreen(base_, machine_.video(), rendering_);
    layout_.freeRow = pc::Video::rows;
    if (shown.rows > pc::Video::rows) {
        layout_.panelRow = pc::Video::rows;
        layout_.panelEnd = renderLinePanel(base_, layout_.panelRow, shown.mode, indicators);
        layout_.freeRow = layout_.panelRow + 1;
    }
}

}  // namespace host
