#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tu {

// Nanoseconds of the host's monotonic clock: what a sound device's absence and its reopening
// are timed by. Tests give one of their own.
using MonotonicNs = std::function<std::int64_t()>;
inline std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the sound devices of a live station have done, for the panel and the log: whether each
// is there (and why not), and what was lost on the way.
struct LiveAudioStatus {
    std::string inputDevice, outputDevice;
    int inputRate = 0, outputRate = 0;  // as the devices run
    std::string inputLost, outputLost;  // why the device is away; empty while it is there
    long overruns = 0;                  // capture: the device's buffer ran full
    long underruns = 0;                 // playback: the device ran out of samples
    std::int64_t lostSamples = 0;       // of the input, at the modem's rate (xruns, absence)
    std::int64_t droppedFrames = 0;     // of the output, to keep its delay short

    // "audio 2 xruns" and the like; empty when all is well.
    std::string summary() const;
};

// The status that a station's capture and playback share, and who hears of each change.
class LiveAudioReport {
  public:
    LiveAudioStatus& status() { return status_; }
    const LiveAudioStatus& status() const { return status_; }
    void setListener(std::function<void(const LiveAudioStatus&)> listener) {
        listener_ = std::move(listener);
    }
    void changed() {
        if (listener_) listener_(status_);
    }

  private:
    LiveAudioStatus status_;
    std::function<void(const LiveAudioStatus&)> listener_;
};

}  // namespace tu
