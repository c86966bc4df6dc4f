#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace pc {

// Channel 2 of the 8253 timer (ports 43h, 42h) and the speaker bits of port 61h (the 8255's
// port B): bit 0 gates the channel, bit 1 passes its output to the speaker.
class Speaker {
  public:
    static constexpr std::uint16_t channel0Port = 0x40;  // the timer's first port
    static constexpr std::uint16_t channel2Port = 0x42;
    static constexpr std::uint16_t controlPort = 0x43;
    static constexpr std::uint16_t portB = 0x61;

    // Told of every change of the tone: its frequency in whole Hz, or nothing when silent.
    explicit Speaker(std::function<void(std::optional<int>)> toneChanged);

    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);

    std::optional<int> tone() const { return tone_; }

  private:
    void update();

    std::uint8_t portBLatch_ = 0x4C;  // keyboard clock on, cassette motor off, speaker off
    std::uint8_t accessMode_ = 3;     // 1 low byte, 2 high byte, 3 low then high
    std::uint8_t counterMode_ = 3;
    bool nextIsHigh_ = false;
    bool loaded_ = false;
    std::uint16_t reload_ = 0;
    std::optional<int> tone_;
    std::function<void(std::optional<int>)> toneChanged_;
};

}  // namespace pc
