#include "console/status_message.h"

#include "console/console_services.h"
#include "console/receive_window.h"

namespace console {

namespace {

// Moves the cursor to column 0 two rows down, keeping the target inside the window: a target
// of exactly the last row scrolls by one line, one beyond it by two.
void statusAdvance(pc::Machine& pc) {
    int target = getCursor(pc).row + 2;
    if (target == windowBottomRow) {
        scrollWindowUp(pc, 1, 0, 0, windowBottomRow, windowRightColumn);
    } else if (target > windowBottomRow) {
        scrollWindowUp(pc, 2, 0, 0, windowBottomRow, windowRightColumn);
        target = windowBottomRow;
    }
    setCursor(pc, static_cast<std::uint8_t>(target), 0);
}

}  // namespace

void showStatusMessage(pc::Machine& pc, std::string_view text) {
    statusAdvance(pc);
    printDollarString(pc, text);
    statusAdvance(pc);
}

}  // namespace console
