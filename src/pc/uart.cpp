/*
 * Models the chip as a register file plus a transmitter that takes time. A byte written to THR
 * starts a frame or waits in the holding register; runEvent() ends the frame once the attached
 * lines are idle, then starts the waiting byte. Received characters enter through receive() and
 * stay in RBR until the next one replaces them. Both directions and the modem inputs leave their
 * marks in LSR, the MSR deltas and the pending THRE flag, from which updateInterrupt() derives the
 * interrupt pin. The line outputs are mirrored, so the lines hear only of changes.
 */
#include "pc/uart.h"

#include <utility>

namespace pc {

Uart::Uart(std::function<void(bool)> interruptPin) : interruptPin_(std::move(interruptPin)) {}

LineSettings Uart::settings() const {
    return lineSettingsFrom(divisor(), regs_.lcr);
}

// The paths that return inside the switch have no side effect. Those that break out may have
// cleared the cause of an interrupt, so they go through updateInterrupt().
std::uint8_t Uart::read(Ticks, std::uint16_t offset) {
    const bool latch = regs_.lcr & lcr::dlab;
    std::uint8_t value = 0;
    switch (offset % uartRegister::count) {
        case uartRegister::rbr:
            if (latch) return regs_.dll;
            value = regs_.rbr;
            regs_.lsr &= static_cast<std::uint8_t>(~lsr::dataReady);
            break;
        case uartRegister::ier:
            return latch ? regs_.dlm : regs_.ier;
        case uartRegister::iir:
            value = interruptIdentification();
            // Only the source actually reported is acknowledged. If a received byte is pending and
            // enabled too, IIR reads 04h and the THRE interrupt stays pending for a later read.
            if (value == iir::holdingEmpty)
                holdingEmptyInterrupt_ = false;  // reading IIR clears THRE
            break;
        case uartRegister::lcr:
            return regs_.lcr;
        case uartRegister::mcr:
            return regs_.mcr;
        case uartRegister::lsr:
            value = regs_.lsr;
            regs_.lsr &= static_cast<std::uint8_t>(~lsr::errors);
            break;
        case uartRegister::msr:
            value = static_cast<std::uint8_t>(modemStatusLines() | regs_.msrDeltas);
            regs_.msrDeltas = 0;
            break;
        default:
            return regs_.scr;
    }
    updateInterrupt();
    return value;
}

void Uart::write(Ticks now, std::uint16_t offset, std::uint8_t value) {
    const bool latch = regs_.lcr & lcr::dlab;
    switch (offset % uartRegister::count) {
        case uartRegister::thr:
            if (latch) {
                regs_.dll = value;
                return;
            }
            // Cleared before the branch because startShift() sets it again when the byte goes
            // straight to the shift register. If the byte has to wait, the flag stays clear until
            // THR empties.
            holdingEmptyInterrupt_ = false;
            if (!shiftBusy_) {
                startShift(now, value);
            } else {
                // A byte still waiting in THR is replaced and never sent.
                regs_.thr = value;
                regs_.lsr &= static_cast<std::uint8_t>(~lsr::holdingEmpty);
            }
            break;
        case uartRegister::ier:
            if (latch) {
                regs_.dlm = value;
                return;
            }
            // Enabling the THRE interrupt while the holding register is empty raises it at once.
            if ((value & ier::holdingEmpty) && !(regs_.ier & ier::holdingEmpty) &&
                (regs_.lsr & lsr::holdingEmpty)) {
                holdingEmptyInterrupt_ = true;
            }
            regs_.ier = value & ier::implemented;
            break;
        case uartRegister::lcr:
            setLineControl(now, value);
            break;
        case uartRegister::mcr:
            setModemControl(now, value & mcr::implemented);
            break;
        case uartRegister::scr:
            regs_.scr = value;
            return;
        default:
            return;  // IIR, LSR and MSR are read-only
    }
    updateInterrupt();
}

void Uart::setLineControl(Ticks now, std::uint8_t value) {
    regs_.lcr = value;
    // Runs before the latch test below, so the break bit takes effect even while DLAB is set.
    updateLineOutputs(now);
    // The line settles when the divisor latch is closed again: only then is a new rate or frame
    // reported, so programming a mode reports it once.
    if (value & lcr::dlab) return;
    const LineSettings now_settings = settings();
    if (settingsReported_ && now_settings == reportedSettings_) return;
    settingsReported_ = true;
    reportedSettings_ = now_settings;
    for (auto* line : lines_)
        line->settingsChanged(now, now_settings);
}

void Uart::setModemControl(Ticks now, std::uint8_t value) {
    // Taken before MCR changes, because in loop-back the outputs feed the status inputs: turning
    // RTS on there raises CTS and sets its delta. Entering or leaving loop-back can set deltas in
    // the same way.
    const std::uint8_t statusBefore = modemStatusLines();
    regs_.mcr = value;
    updateLineOutputs(now);
    noteModemStatusChange(statusBefore);
}

void Uart::updateLineOutputs(Ticks now) {
    // In loop-back the outputs are disconnected from the line (which rests at mark, with DTR
    // and RTS off) and read back on the inputs.
    const bool loop = regs_.mcr & mcr::loopBack;
    const bool dtr = !loop && (regs_.mcr & mcr::dtr);
    const bool rts = !loop && (regs_.mcr & mcr::rts);
    const bool breakOn = !loop && (regs_.lcr & lcr::breakControl);
    if (breakOn != lineBreak_) {
        lineBreak_ = breakOn;
        for (auto* line : lines_)
            line->breakChanged(now, breakOn);
    }
    if (dtr != lineDtr_) {
        lineDtr_ = dtr;
        for (auto* line : lines_)
            line->dtrChanged(now, dtr);
    }
    if (rts != lineRts_) {
        lineRts_ = rts;
        for (auto* line : lines_)
            line->rtsChanged(now, rts);
    }
}

void Uart::setModemInputs(const ModemInputs& inputs) {
    const std::uint8_t statusBefore = modemStatusLines();
    inputs_ = inputs;
    noteModemStatusChange(statusBefore);
    updateInterrupt();
}

std::uint8_t Uart::modemStatusLines() const {
    bool cts = inputs_.cts, dsr = inputs_.dsr, ri = inputs_.ri, dcd = inputs_.dcd;
    if (regs_.mcr & mcr::loopBack) {
        cts = regs_.mcr & mcr::rts;
        dsr = regs_.mcr & mcr::dtr;
        ri = regs_.mcr & mcr::out1;
        dcd = regs_.mcr & mcr::out2;
    }
    return static_cast<std::uint8_t>((cts ? msr::cts : 0) | (dsr ? msr::dsr : 0) |
                                     (ri ? msr::ri : 0) | (dcd ? msr::dcd : 0));
}

void Uart::noteModemStatusChange(std::uint8_t before) {
    const std::uint8_t after = modemStatusLines();
    // With only DSR on the status is 20h; CTS coming on makes it 30h, so the difference is 10h and
    // only the CTS delta is set. Deltas accumulate until MSR is read.
    const std::uint8_t changed = before ^ after;
    if (changed & msr::cts) regs_.msrDeltas |= msr::deltaCts;
    if (changed & msr::dsr) regs_.msrDeltas |= msr::deltaDsr;
    if ((changed & msr::ri) && !(after & msr::ri)) regs_.msrDeltas |= msr::trailingEdgeRi;
    if (changed & msr::dcd) regs_.msrDeltas |= msr::deltaDcd;
}

void Uart::receive(Ticks now, std::uint8_t character, std::uint8_t errorBits) {
    if (regs_.mcr & mcr::loopBack) return;  // the serial input is disconnected in loop-back
    latchReceived(now, character, errorBits);
}

void Uart::latchReceived(Ticks, std::uint8_t character, std::uint8_t errorBits) {
    // Tested before the new byte is stored, while data ready still speaks for the previous one.
    // The new byte replaces it in RBR either way.
    if (regs_.lsr & lsr::dataReady) regs_.lsr |= lsr::overrun;  // the unread byte is lost
    regs_.rbr = character;
    ++receivedCharacters_;
    regs_.lsr |= static_cast<std::uint8_t>(lsr::dataReady | (errorBits & lsr::errors));
    updateInterrupt();
}

void Uart::startShift(Ticks now, std::uint8_t character) {
    shiftBusy_ = true;
    shiftCharacter_ = character;
    // The frame length is fixed here from the divisor and LCR as they stand, so a later change of
    // rate leaves the character already shifting alone.
    const LineSettings s = settings();
    shiftEnds_ = now + s.frameTicks();
    regs_.lsr = static_cast<std::uint8_t>((regs_.lsr | lsr::holdingEmpty) & ~lsr::transmitterEmpty);
    holdingEmptyInterrupt_ = true;  // the holding register is free again
    if (!(regs_.mcr & mcr::loopBack)) {
        for (auto* line : lines_)
            line->transmitStarted(now, character, s);
    }
}

bool Uart::linesIdle(Ticks now) const {
    for (auto* line : lines_) {
        if (!line->transmitterIdle(now)) return false;
    }
    return true;
}

void Uart::runEvent(Ticks now) {
    // A call before the frame's end, or with nothing shifting, does nothing.
    if (!shiftBusy_ || now < shiftEnds_) return;
    // In loop-back the character never went to the line, so the line cannot hold it up.
    if (!(regs_.mcr & mcr::loopBack) && !linesIdle(now)) {
        // Moving the end forward also moves the start of the next frame, so a slow line delays
        // what follows instead of overlapping it.
        shiftEnds_ = now + linePollTicks;
        return;
    }
    shiftBusy_ = false;
    if (regs_.mcr & mcr::loopBack) latchReceived(now, shiftCharacter_, 0);
    if (!(regs_.lsr & lsr::holdingEmpty)) {
        // The next frame starts at the end of the last one rather than at `now`, so back-to-back
        // characters gather no delay from a late call. This also empties THR and raises its
        // interrupt.
        startShift(shiftEnds_, regs_.thr);
    } else {
        regs_.lsr |= lsr::transmitterEmpty;
    }
    updateInterrupt();
}

// Only the mirrors and the lines change; MCR and LCR keep their bits. A later updateLineOutputs()
// would therefore turn on again whatever those registers still ask for.
void Uart::releaseLine(Ticks now) {
    if (lineBreak_) {
        lineBreak_ = false;
        for (auto* line : lines_)
            line->breakChanged(now, false);
    }
    if (lineRts_) {
        lineRts_ = false;
        for (auto* line : lines_)
            line->rtsChanged(now, false);
    }
    if (lineDtr_) {
        lineDtr_ = false;
        for (auto* line : lines_)
            line->dtrChanged(now, false);
    }
}

// The order of the tests is the chip's priority: a line error hides received data, which hides
// THRE, which hides a modem change. Nothing is cleared here, so updateInterrupt() can call it
// freely.
std::uint8_t Uart::interruptIdentification() const {
    const std::uint8_t enabled = regs_.ier;
    if ((enabled & ier::lineStatus) && (regs_.lsr & lsr::errors)) return iir::lineStatus;
    if ((enabled & ier::receivedData) && (regs_.lsr & lsr::dataReady)) return iir::receivedData;
    if ((enabled & ier::holdingEmpty) && holdingEmptyInterrupt_) return iir::holdingEmpty;
    if ((enabled & ier::modemStatus) && (regs_.msrDeltas & msr::deltas)) return iir::modemStatus;
    return iir::noInterruptPending;
}

void Uart::updateInterrupt() {
    interruptOutput_ = !(interruptIdentification() & iir::noInterruptPending);
    // The adapter passes the chip's interrupt output to IRQ4 only while OUT2 is on; loop-back
    // holds the OUT2 pin inactive.
    const bool out2Pin = (regs_.mcr & mcr::out2) && !(regs_.mcr & mcr::loopBack);
    // Called on every update, even when the level is the same, so the receiver of the pin must
    // find edges for itself.
    interruptPin_(interruptOutput_ && out2Pin);
}

}  // namespace pc
