/*
 * Joins the UART's line side and the machine's clock to a receiver and a transmitter, either of
 * which may be null. Line changes are passed straight to the halves that exist, and queries about
 * the tones fall back on the settings when there is no receiver. On the clock side, nextEventTime
 * gives the earliest moment at which a half, a pending LTRS or the stop is due. Then runEvent does
 * one such thing and returns, so events that share a tick take one call each.
 */
#include "tu/afsk_terminal_unit.h"

#include <algorithm>
#include <utility>

#include "tu/tone_pair.h"

namespace tu {

AfskTerminalUnit::AfskTerminalUnit(const Settings& settings, std::unique_ptr<SampleSource> input,
                                   std::unique_ptr<SampleSink> output)
    : settings_(settings) {
    validateSettings(settings_);
    if (input) receiver_ = std::make_unique<AfskReceiver>(settings_, std::move(input));
    if (output) transmitter_ = std::make_unique<AfskTransmitter>(settings_, std::move(output));
}

void AfskTerminalUnit::attach(pc::Machine& machine) {
    machine.attachLine(this);
    machine.addEventSource(this);
}

pc::Ticks AfskTerminalUnit::recordingEnd() const {
    return receiver_ ? receiver_->streamEnd() : pc::never;
}

double AfskTerminalUnit::markHz() const {
    return receiver_ ? receiver_->markHz() : tonePair(settings_).markHz;
}

GateState AfskTerminalUnit::gate() const {
    return receiver_ ? receiver_->gate() : GateState{};
}

double AfskTerminalUnit::spaceHz() const {
    return receiver_ ? receiver_->spaceHz() : tonePair(settings_).spaceHz;
}

void AfskTerminalUnit::retune(pc::Ticks now, const Settings& settings) {
    // Checked before anything is copied, so a throw leaves the old tones in force.
    validateSettings(settings);
    settings_.markHz = settings.markHz;
    settings_.shiftHz = settings.shiftHz;
    settings_.reverse = settings.reverse;
    settings_.autoMark = settings.autoMark;
    settings_.autoShift = settings.autoShift;
    // The receiver gets the merged settings: tones from the caller, the rest, such as squelch and
    // ltrsAfterSpace, as constructed.
    if (receiver_) receiver_->retune(now, settings_);
}

void AfskTerminalUnit::finish(pc::Ticks now) {
    if (transmitter_) transmitter_->finish(now);
}

// ---------------------------------------------------------------- the line

void AfskTerminalUnit::settingsChanged(pc::Ticks now, const pc::LineSettings& settings) {
    const Frame frame = Frame::from(settings);
    frame_ = frame;
    // The case followed so far belongs to characters in the old frame.
    lettersAfterSpace_.reset();
    if (transmitter_) {
        transmitter_->setFrame(frame);
        transmitter_->setLineSettings(settings);
    }
    if (receiver_) receiver_->setFrame(now, frame);
}

void AfskTerminalUnit::transmitStarted(pc::Ticks now, std::uint8_t character,
                                       const pc::LineSettings& settings) {
    if (transmitter_) transmitter_->characterStarted(now, character, settings);
}

void AfskTerminalUnit::breakChanged(pc::Ticks now, bool on) {
    if (transmitter_) transmitter_->setBreak(now, on);
}

void AfskTerminalUnit::rtsChanged(pc::Ticks now, bool on) {
    if (transmitter_) transmitter_->setKeyed(now, on);
}

bool AfskTerminalUnit::transmitterIdle(pc::Ticks now) {
    return !transmitter_ || transmitter_->idle(now);
}

// ---------------------------------------------------------------- the machine's clock

pc::Ticks AfskTerminalUnit::stopTime() const {
    // Once stopped, this gives never, so a past stop time is not reported as due again.
    if (!stopAfter_ || stopped_) return pc::never;
    const pc::Ticks end = recordingEnd();
    // An unknown end is kept as never instead of having the extra ticks added to it.
    return end == pc::never ? pc::never : end + *stopAfter_;
}

pc::Ticks AfskTerminalUnit::nextWakingEventTime() const {
    pc::Ticks next = stopTime();
    next = std::min(next, ltrsDue_);
    if (receiver_) next = std::min(next, receiver_->nextEventTime());
    return next;
}

pc::Ticks AfskTerminalUnit::nextEventTime() const {
    pc::Ticks next = nextWakingEventTime();
    if (transmitter_) next = std::min(next, transmitter_->nextEventTime());
    return next;
}

void AfskTerminalUnit::runEvent(pc::Machine& machine) {
    const pc::Ticks now = machine.now();
    if (ltrsDue_ <= now) {
        // Cleared before the hand-over, or the same LTRS would stay due at every later call.
        ltrsDue_ = pc::never;
        if (pc::Uart* uart = machine.uart()) uart->receive(now, murrayLtrs, 0);
        return;
    }
    if (receiver_ && receiver_->nextEventTime() <= now) {
        // Empty when the receiver only read a block of input; that still uses up this event.
        if (const auto c = receiver_->runEvent(now)) {
            if (pc::Uart* uart = machine.uart()) uart->receive(now, c->byte, c->errors);
            ++delivered_;
            // One bit later, when the program has long taken the space and before the next
            // character can have ended.
            if (settings_.ltrsAfterSpace && frame_.dataBits == 5 && c->errors == 0 &&
                lettersAfterSpace_.ltrsNeededAfter(c->byte)) {
                // At 50 baud this is 20 ms after the space, while the receiver queues successive
                // characters at least two bits, 40 ms, apart.
                ltrsDue_ = now + static_cast<pc::Ticks>(static_cast<double>(pc::ticksPerSecond) /
                                                        frame_.baud);
            }
        }
        return;
    }
    if (transmitter_ && transmitter_->nextEventTime() <= now) {
        transmitter_->renderUntil(now);
        return;
    }
    // Tested last, so whatever else is due at the stop's tick is handled first.
    if (now >= stopTime()) {
        stopped_ = true;
        machine.stop();
    }
}

}  // namespace tu
