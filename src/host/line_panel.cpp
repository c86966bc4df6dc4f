/*
 * Turns the recorded state of the serial line into the panel's mode text and its row of lights.
 * The callbacks leave settings, levels and times behind, these methods read them at each look, and
 * both mode texts end in the same notes.
 */
#include "host/line_panel.h"

#include <cctype>

namespace host {

std::string LinePanel::modeText() const {
    return (settings_ ? pc::formatLineSettings(*settings_) : std::string("-")) + notes();
}

std::string LinePanel::briefModeText() const {
    if (!settings_) return "-" + notes();
    // A divisor of 0 counts as 65536. Adding half the divisor first rounds to the nearest rate:
    // 2000 gives (115200 + 1000) / 2000 = 58 for 57.6.
    const std::int64_t latch = settings_->divisor == 0 ? 65536 : settings_->divisor;
    return std::to_string((115'200 + latch / 2) / latch) + "Bd" + notes();
}

std::string LinePanel::notes() const {
    std::string text;
    if (lineLost_) {
        text += " LINE LOST";
    } else if (!deviceNote_.empty()) {
        text += " (" + deviceNote_ + ")";
    }
    if (!writeFailed_.empty()) {
        std::string what = writeFailed_;
        for (char& c : what)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += " " + what + " WRITE FAILED";
    }
    return text;
}

LinePanel::Indicators LinePanel::indicators(pc::Machine& machine) {
    const pc::Uart* uart = machine.uart();
    const std::int64_t nowNs = time_.monotonicNs();
    // The count is compared with the last look's, so RX is timed from the look that noticed the
    // character, not from its arrival.
    if (uart && uart->receivedCharacters() != receivedSeen_) {
        receivedSeen_ = uart->receivedCharacters();
        lastReceiveNs_ = nowNs;
    }
    return {{
        {"DTR", dtr_},
        {"PTT", pttSource_ ? pttSource_() : rts_},
        {"BRK", break_},
        {"DSR", uart && uart->modemInputs().dsr},
        {"RX", active(lastReceiveNs_, nowNs)},
        {"TX", active(lastTransmitNs_, nowNs)},
    }};
}

}  // namespace host
