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
    Frame frame(columns, rows);
    if (!fits(columns, rows)) {
        renderTooSmallNotice(frame, machine_.video().columns(), pc::Video::rows);
        return frame;
    }
    renderMachineScreen(frame, machine_.video());
    FrameLayout layout;
    layout.freeRow = pc::Video::rows;
    if (rows > pc::Video::rows) {
        layout.panelRow = pc::Video::rows;
        layout.panelEnd =
            renderLinePanel(frame, layout.panelRow, panel_.modeText(), panel_.indicators(machine_));
        layout.freeRow = layout.panelRow + 1;
    }
    for (const auto& layer : layers_)
        layer(frame, layout);
    return frame;
}

}  // namespace host
