#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/clock.h"
#include "tu/alsa_pcm.h"
#include "tu/live_audio_status.h"
#include "tu/wav_writer.h"

namespace tu {

// A sound device's playback as the terminal unit's output, at the rate the device runs at.
// The transmitter writes in blocks on the host's clock; the device starts once `queuedMicros`
// are queued and is kept near that, so that the delay from a key to its sound stays short:
// what would queue far more (a device whose clock runs slow) is dropped, and an underrun (the
// host stalled) is counted and the stream restarted. A device that goes away is opened again,
// twice a second, until it is back; what is written meanwhile is dropped. Never blocks, except
// to play out the last of it at close().
class AlsaPlayback : public SampleSink {
  public:
    static constexpr std::int64_t queuedMicros = 30'000;
    static constexpr std::int64_t reopenNs = 500'000'000;

    // Throws pc::UserError when the device cannot be opened at the start.
    AlsaPlayback(std::string device, int rate, std::shared_ptr<LiveAudioReport> report,
                 MonotonicNs clock = steadyNs, PcmOpener opener = AlsaPcm::open);

    int rate() const override { return rate_; }
    void write(std::span<const float> samples) override;
    void close() override;

    // How long after it is written a sample is heard, about: what is kept queued.
    pc::Ticks outputDelay() const { return queuedMicros * pc::ticksPerSecond / 1'000'000; }

  private:
    std::string open(int rate);
    void lose(const std::string& reason);

    std::string device_;
    std::shared_ptr<LiveAudioReport> report_;
    MonotonicNs clock_;
    PcmOpener opener_;
    std::unique_ptr<PcmStream> pcm_;
    int rate_ = 0;
    std::int64_t nextReopenNs_ = 0;
    bool closed_ = false;
};

}  // namespace tu
