/*
 * Programs timer channel 2 for a square wave, opens the speaker for a counted delay, then writes
 * the port's earlier value back.
 */
#include "console/alert_tone.h"

#include <cstdint>

namespace console {

namespace {
constexpr std::uint16_t timerControlPort = 0x43;
constexpr std::uint16_t timerChannel2Port = 0x42;
constexpr std::uint16_t speakerPort = 0x61;
constexpr std::uint8_t channel2SquareWave = 0xB6;  // counter 2, low then high byte, mode 3
// The timer's 1,193,182 Hz input divided by 1024 gives the pitch.
constexpr std::uint16_t toneDivisor = 0x0400;
constexpr std::uint32_t toneIterations = 0x4000;
}  // namespace

void beep(pc::Machine& pc) {
    pc.out(timerControlPort, channel2SquareWave);
    // The control byte announced low then high, so 0x00 goes before 0x04.
    pc.out(timerChannel2Port, static_cast<std::uint8_t>(toneDivisor & 0xFF));
    pc.out(timerChannel2Port, static_cast<std::uint8_t>(toneDivisor >> 8));
    const std::uint8_t kept = pc.in(speakerPort);
    // Bits 0 and 1 gate the channel and let it reach the speaker; the other bits stay as read.
    pc.out(speakerPort, kept | 0x03);
    pc.spin(toneIterations);
    pc.out(speakerPort, kept);
}

}  // namespace console
