#include "control/transmit_mode.h"

#include "comport/port_control.h"
#include "console/alert_tone.h"
#include "console/status_message.h"
#include "control/messages.h"
#include "cwid/cw_identifier.h"
#include "murray/transmit_encoding.h"

namespace control {

using murray::TerminalFlags;

void enterTransmit(Program& program) {
    program.flags.clear(TerminalFlags::figuresShift);
    program.flags.set(TerminalFlags::transmitting);
    console::showStatusMessage(program.pc(), transmittingMessage);
    comport::disableReceiveInterrupt(program.adapter);
    comport::pttOn(program.adapter);
}

void leaveTransmit(Program& program) {
    program.flags.clear(TerminalFlags::transmitting);
    console::showStatusMessage(program.pc(), receivingMessage);
    // The last character must leave the line before the transmitter drops. The wait comes
    // before reception is switched on: what arrived while transmitting is dropped then, and its
    // reads of LSR never take a byte's error bits from the interrupt handler.
    while (!comport::transmitterEmpty(program.adapter)) {
    }
    comport::enableReceiveInterrupt(program.adapter);
    comport::pttOff(program.adapter);
}

void transmitModeKey(Program& program, std::uint8_t key) {
    murray::transmitTypedKey(program.adapter, program.window, program.flags, key);
}

void transmitModeFunctionKey(Program& program, int number) {
    switch (number) {
        case 6:
            cwid::sendCwId(program.adapter, program.data.cwIdMessage);
            break;
        case 10:
            leaveTransmit(program);
            break;
        default:
            console::beep(program.pc());
            break;
    }
}

}  // namespace control
