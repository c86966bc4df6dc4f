/*
 * Turns port writes into a speaker tone. Control, count and port B writes land in latches, and
 * update() then works out from all of them whether a square wave reaches the speaker and at what
 * frequency. The callback runs only when that result differs from the last one.
 */
#include "pc/speaker.h"

#include <utility>

#include "pc/clock.h"

namespace pc {

Speaker::Speaker(std::function<void(std::optional<int>)> toneChanged)
    : toneChanged_(std::move(toneChanged)) {}

std::uint8_t Speaker::read(std::uint16_t port) {
    if (port == portB) return portBLatch_;
    if (port == channel2Port) {
        const auto value = static_cast<std::uint8_t>(nextIsHigh_ ? reload_ >> 8 : reload_);
        if (accessMode_ == 3) nextIsHigh_ = !nextIsHigh_;
        return value;
    }
    return 0xFF;  // channels 0 and 1 are not wired on this machine
}

void Speaker::write(std::uint16_t port, std::uint8_t value) {
    if (port == portB) {
        portBLatch_ = value;
    } else if (port == controlPort) {
        if ((value >> 6) != 2) return;  // only channel 2 is modelled
        const std::uint8_t access = (value >> 4) & 3;
        if (access == 0) return;  // counter latch command
        accessMode_ = access;
        counterMode_ = (value >> 1) & 7;
        // Reads and writes share this flag, so either moves the place in a low-high pair. A
        // control byte of B6h gives access 3 and mode 3, with the low byte next.
        nextIsHigh_ = access == 2;
        loaded_ = false;
    } else if (port == channel2Port) {
        if (accessMode_ == 1 || (accessMode_ == 3 && !nextIsHigh_)) {
            reload_ = static_cast<std::uint16_t>((reload_ & 0xFF00) | value);
            // In two-byte access the low byte unloads the count, so no tone is worked out from
            // mixed halves.
            loaded_ = accessMode_ == 1;
            if (accessMode_ == 3) nextIsHigh_ = true;
        } else {
            reload_ = static_cast<std::uint16_t>((reload_ & 0x00FF) | value << 8);
            loaded_ = true;
            if (accessMode_ == 3) nextIsHigh_ = false;
        }
    } else {
        return;
    }
    update();
}

void Speaker::update() {
    std::optional<int> tone;
    const bool square = counterMode_ == 3 || counterMode_ == 7;
    if ((portBLatch_ & 0x03) == 0x03 && loaded_ && square) {
        // A count of 0 stands for 65536; adding half the period rounds to the nearest Hz.
        const Ticks period = Ticks{reload_ == 0 ? 65536 : reload_} * ticksPerTimerClock;
        tone = static_cast<int>((ticksPerSecond + period / 2) / period);
    }
    if (tone != tone_) {
        tone_ = tone;
        toneChanged_(tone_);
    }
}

}  // namespace pc
