/*
 * Polls the keyboard and the receive ring in turn, while the interrupt handler fills the ring in
 * the background. A key goes to the receive or the transmit handling according to the transmitting
 * flag, and function keys change that flag, so one loop serves both modes. The port must be
 * programmed and reception enabled before runTerminal is called; it returns with the receive
 * interrupt and PTT off.
 */
#include "control/terminal_loop.h"

#include "comport/port_control.h"
#include "console/alert_tone.h"
#include "console/console_services.h"
#include "console/receive_window.h"
#include "control/startup.h"
#include "control/transmit_mode.h"
#include "murray/receive_decoding.h"

namespace control {

namespace {

using murray::TerminalFlags;

enum class Pass { goOn, leave };

Pass receiveModeFunctionKey(Program& program, int number) {
    switch (number) {
        case 2:
            if (program.flags.has(TerminalFlags::asciiMode)) {
                console::beep(program.pc());
            } else {
                program.flags.toggle(TerminalFlags::figuresShift);
            }
            return Pass::goOn;
        case 5:
            enterTransmit(program);
            return Pass::goOn;
        case 10:
            comport::disableReceiveInterrupt(program.adapter);
            comport::pttOff(program.adapter);
            return Pass::leave;
        default:
            console::beep(program.pc());
            return Pass::goOn;
    }
}

// One pass: at most one key, then the drain unless transmitting.
Pass runPass(Program& program) {
    pc::Machine& pc = program.pc();
    const bool transmitting = program.flags.has(TerminalFlags::transmitting);
    if (console::keyWaiting(pc)) {
        const std::uint8_t key = console::readKeyNoEcho(pc);
        if (key != 0) {
            if (transmitting) {
                transmitModeKey(program, key);
                return Pass::goOn;
            }
        } else {
            const std::uint8_t scan = console::readKeyNoEcho(pc);
            if (scan >= scanF1 && scan <= scanF10) {
                // The scan codes run on without a gap: 3Bh gives 1 and 44h gives 10.
                const int number = scan - scanF1 + 1;
                if (transmitting) {
                    transmitModeFunctionKey(program, number);
                } else if (receiveModeFunctionKey(program, number) == Pass::leave) {
                    return Pass::leave;
                }
            } else if (transmitting) {
                return Pass::goOn;
            }
        }
    }
    // Read afresh, as the key may just have changed the mode: after F5 nothing is drained, after
    // F10 in transmit mode draining resumes in this same pass.
    if (!program.flags.has(TerminalFlags::transmitting)) drainReceiveRing(program);
    return Pass::goOn;
}

}  // namespace

void drainReceiveRing(Program& program) {
    while (program.adapter.ring.count != 0) {
        const comport::RingEntry entry = comport::takeFromRing(program.adapter);
        if (const auto shown = murray::decodeReceived(entry, program.flags)) {
            console::windowPutChar(program.pc(), program.window, *shown);
            // Returning after one shown character lets the keyboard be polled between characters;
            // entries that show nothing do not end the loop.
            return;
        }
    }
}

void runTerminal(Program& program) {
    while (runPass(program) == Pass::goOn) {
    }
}

}  // namespace control
