#include "host/line_panel.h"

namespace host {

std::string LinePanel::modeText() const {
    std::string text = settings_ ? pc::formatLineSettings(*settings_) : std::string("-");
    if (lineLost_) return text + " LINE LOST";
    if (!deviceNote_.empty()) text += " (" + deviceNote_ + ")";
    return text;
}

std::array<LinePanel::Indicator, 6> LinePanel::indicators(pc::Machine& machine) {
    const pc::Uart* uart = machine.uart();
    const pc::Ticks now = machine.now();
    if (uart && uart->receivedCharacters() != receivedSeen_) {
        receivedSeen_ = uart->receivedCharacters();
        lastReceive_ = now;
    }
    return {{
        {"DTR", dtr_},
        {"PTT", rts_},
        {"BRK", break_},
        {"DSR", uart && uart->modemInputs().dsr},
        {"RX", now - lastReceive_ < activityTicks},
        {"TX", now - lastTransmit_ < activityTicks},
    }};
}

}  // namespace host
