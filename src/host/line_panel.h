#pragma once
#include <optional>
#include <string>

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

    struct Indicator {
        const char* label;
        bool lit;
    };
    // The mode and frame ("45.00 5N1.5", or "-" before any), then the indicators in order:
    // DTR, RTS (PTT), BRK, DSR, RX, TX.
    std::string modeText() const;
    std::array<Indicator, 6> indicators(pc::Machine& machine);

  private:
    std::optional<pc::LineSettings> settings_;
    bool dtr_ = false, rts_ = false, break_ = false;
    pc::Ticks lastTransmit_ = -activityTicks;
    pc::Ticks lastReceive_ = -activityTicks;
    std::uint64_t receivedSeen_ = 0;
};

}  // namespace host
