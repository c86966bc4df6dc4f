#include "host/transmit_hints.h"

#include "pc/uart_registers.h"

namespace host {

void TransmitHints::keysTyped(pc::Machine& machine, std::span<const pc::Key> keys) {
    // The program receives while the UART's receive interrupt is on: from the start of a line
    // mode until F5, and again after F10; at the menu and while it transmits, it is off.
    const pc::Uart* uart = machine.uart();
    if (!uart || !(uart->interruptEnable() & pc::ier::receivedData) || keyed_) return;
    for (const pc::Key& key : keys) {
        if (key.character >= 0x20 && key.character < 0x7F) {
            keyHintFromNs_ = time_.monotonicNs();
            return;
        }
    }
}

bool TransmitHints::keyHintShown() const {
    return keyHintFromNs_ && !keyed_ && time_.monotonicNs() - *keyHintFromNs_ < keyHintNs;
}

std::string TransmitHints::text() const {
    if (keyed_ && !transmitterBound_)
        return "nothing to transmit on: F5 sends into no audio or device (--audio-out, --line)";
    if (keyHintShown()) return "receiving: F5 transmits what you type, F10 ends it";
    return {};
}

std::string TransmitHints::brief() const {
    if (keyed_ && !transmitterBound_) return "no transmitter: --audio-out or --line";
    if (keyHintShown()) return "receiving: F5 to transmit";
    return {};
}

}  // namespace host
