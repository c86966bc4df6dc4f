#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "pc/machine.h"

namespace host {

// The state of COM1's line as the host's panel shows it.
class LinePanel : public pc::SerialLine {
  public:
    static constexpr pc::Ticks activityTicks = pc::ticksPerSecond / 5;

    void settingsChanged(pc::Ticks, const pc::LineSettings& settings) override {
        settings_ = settings;
    }
    void transmitStarted(pc::Ticks now, std::uint8_t, const pc::LineSettings&) override {
        lastTransmit_ = now;
    }
    void breakChanged(pc::Ticks, bool on) override { break_ = on; }
    void dtrChanged(pc::Ticks, bool on) override { dtr_ = on; }
    void rtsChanged(pc::Ticks, bool on) override { rts_ = on; }

    // A serial device on the line: what it does otherwise than the UART ("device 45 8N1.5",
    // empty when nothing), and whether it has gone away.
    void setDeviceNote(std::string note) { deviceNote_ = std::move(note); }
    void setLineLost(bool lost) { lineLost_ = lost; }

    struct Indicator {
        const char* label;
        bool lit;
    };
    // The mode and frame ("45.00 5N1.5", or "-" before any), with "LINE LOST" or the device's
    // note after it; then the indicators in order: DTR, RTS (PTT), BRK, DSR, RX, TX.
    std::string modeText() const;
    std::array<Indicator, 6> indicators(pc::Machine& machine);

  private:
    std::optional<pc::LineSettings> settings_;
    std::string deviceNote_;
    bool lineLost_ = false;
    bool dtr_ = false, rts_ = false, break_ = false;
    pc::Ticks lastTransmit_ = -activityTicks;
    pc::Ticks lastReceive_ = -activityTicks;
    std::uint64_t receivedSeen_ = 0;
};

}  // namespace host
