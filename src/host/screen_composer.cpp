#include "host/screen_composer.h"

#include "host/line_panel_render.h"
#include "host/machine_screen_render.h"
#include "host/too_small_notice.h"

namespace host {

ScreenComposer::ScreenComposer(pc::Machine& machine, LinePanel& panel)
    : machine_(machine), panel_(panel) {}

bool ScreenComposer::fits(int columns, int rows) const {
    return rows >= pc::Video::rows && columns >= machine_.video().columns();
}

Frame ScreenComposer::compose(int columns, int rows) {
    const bool fitting = fits(columns, rows);
    Shown now{columns, rows, machine_.video().generation(), {}, 0};
    LinePanel::Indicators indicators{};
    if (fitting && rows > pc::Video::rows) {
        now.mode = panel_.modeText();
        indicators = panel_.indicators(machine_);
        for (std::size_t i = 0; i < indicators.size(); ++i)
            now.lights |= indicators[i].lit ? 1u << i : 0u;
    }
    if (now != shown_) renderBase(now, indicators);
    Frame frame = base_;
    if (fitting) {
        for (const auto& layer : layers_)
            layer(frame, layout_);
    }
    return frame;
}

void ScreenComposer::renderBase(const Shown& shown, const LinePanel::Indicators& indicators) {
    shown_ = shown;
    base_ = Frame(shown.columns, shown.rows);
    layout_ = FrameLayout{};
    if (!fits(shown.columns, shown.rows)) {
        renderTooSmallNotice(base_, machine_.video().columns(), pc::Video::rows);
        return;
    }
    renderMachineScreen(base_, machine_.video());
    layout_.freeRow = pc::Video::rows;
    if (shown.rows > pc::Video::rows) {
        layout_.panelRow = pc::Video::rows;
        layout_.panelEnd = renderLinePanel(base_, layout_.panelRow, shown.mode, indicators);
        layout_.freeRow = layout_.panelRow + 1;
    }
}

}  // namespace host
