#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/host_time.h"
#include "pc/machine.h"

namespace host {

// The state of COM1's line as the host's panel shows it. The RX and TX lights are timed on the
// host's clock, not the machine's: machine time stands still while the program waits, and the
// lights must still go out when the activity is over.
class LinePanel : public pc::SerialLine {
  public:
    static constexpr std::int64_t activityNs = 200'000'000;  // how long RX and TX stay lit

    LinePanel() : LinePanel(steadyHostTime()) {}
    explicit LinePanel(const HostTime& time) : time_(time) {}

    void settingsChanged(pc::Ticks, const pc::LineSettings& settings) override {
        settings_ = settings;
    }
    void transmitStarted(pc::Ticks, std::uint8_t, const pc::LineSettings&) override {
        lastTransmitNs_ = time_.monotonicNs();
    }
    void breakChanged(pc::Ticks, bool on) override { break_ = on; }
    void dtrChanged(pc::Ticks, bool on) override { dtr_ = on; }
    void rtsChanged(pc::Ticks, bool on) override { rts_ = on; }
    // What lights PTT when the transmitter is keyed by something that confirms it (a CAT
    // rig): by default the program's RTS.
    void showPttFrom(std::function<bool()> keyed) { pttSource_ = std::move(keyed); }

    // A serial device on the line: what it does otherwise than the UART ("device 45 8N1.5",
    // empty when nothing), and whether it has gone away.
    void setDeviceNote(std::string note) { deviceNote_ = std::move(note); }
    void setLineLost(bool lost) { lineLost_ = lost; }
    // An output of the run ("log", "transcript", "audio") could not be written: shown as
    // "LOG WRITE FAILED" until the end, the first one that failed.
    void setWriteFailed(const std::string& what) {
        if (writeFailed_.empty()) writeFailed_ = what;
    }

    struct Indicator {
        const char* label;
        bool lit;
    };
    using Indicators = std::array<Indicator, 6>;
    // The mode and grid ("45.00 5N1.5", or "-" before any), with "LINE LOST" or the device's
    // note after it, and a failed write; then the indicators in order: DTR, RTS (PTT), BRK, DSR,
    // RX, TX. A character that the UART received since the last look lights RX from now on.
    std::string modeText() const;
    // The same with the rate alone, rounded ("45Bd"), for a short panel.
    std::string briefModeText() const;
    Indicators indicators(pc::Machine& machine);

  private:
    std::string notes() const;  // what follows the mode: the line lost, the device, a write
    bool active(std::optional<std::int64_t> sinceNs, std::int64_t nowNs) const {
        return sinceNs && nowNs - *sinceNs < activityNs;
    }

    const HostTime& time_;
    std::optional<pc::LineSettings> settings_;
    std::string deviceNote_;
    bool lineLost_ = false;
    std::string writeFailed_;
    bool dtr_ = false, rts_ = false, break_ = false;
    std::function<bool()> pttSource_;
    std::optional<std::int64_t> lastTransmitNs_;
    std::optional<std::int64_t> lastReceiveNs_;
    std::uint64_t receivedSeen_ = 0;
};

}  // namespace host
