#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tu/alsa_pcm.h"
#include "tu/input_conditioner.h"
#include "tu/live_audio_status.h"
#include "tu/sample_source.h"

namespace tu {

// A sound device's capture as the terminal unit's input, heard as a recording is (the
// InputConditioner: of a stereo device the channel that carries the signal, or the one
// forced; any rate from 8 to 192 kHz brought to the modem's), read as it comes in, never
// waiting. The stream begins with `leadSamples`
// of silence, so that a receiver that reads ahead of its clock by that much finds what it
// wants already there rather than waiting for samples that have not come: the delay from the
// device to the screen is fixed, and how fast the device delivers does not matter to what is
// decoded. Overruns and the time a device is away (unplugged) are reported as lost samples;
// a device that went away is opened again, twice a second, until it is back. A live stream
// does not end.
class AlsaCapture : public SampleSource {
  public:
    static constexpr std::int64_t reopenNs = 500'000'000;

    // Throws pc::UserError when the device cannot be opened at the start.
    AlsaCapture(std::string device, std::int64_t leadSamples,
                std::shared_ptr<LiveAudioReport> report, MonotonicNs clock = steadyNs,
                PcmOpener opener = AlsaPcm::open, InputChannel channel = InputChannel::automatic);
    ~AlsaCapture() override;
    AlsaCapture(const AlsaCapture&) = delete;
    AlsaCapture& operator=(const AlsaCapture&) = delete;

    std::size_t read(std::span<float> out) override;
    bool ended() const override { return false; }
    std::int64_t takeLost() override;

    int deviceRate() const { return rate_; }

  private:
    std::string open();  // empty when open, else why not
    void lose(const std::string& reason, std::int64_t since);
    void loseInput(std::int64_t since);  // what came in since `since` is gone
    bool refill();                       // more samples at the modem's rate into pending_

    std::string device_;
    std::shared_ptr<LiveAudioReport> report_;
    MonotonicNs clock_;
    PcmOpener opener_;
    std::unique_ptr<PcmStream> pcm_;
    InputChannel channel_;
    std::unique_ptr<InputConditioner> conditioner_;
    int rate_ = 0;
    std::int64_t lead_;
    bool reading_ = false;  // the run has begun to read
    std::int64_t lost_ = 0;
    std::int64_t lastReadNs_ = 0;  // when the device last gave samples (or was opened)
    std::int64_t lostSinceNs_ = 0;
    std::int64_t nextReopenNs_ = 0;
    std::vector<float> deviceSamples_, pending_;
    std::size_t pendingNext_ = 0;
};

}  // namespace tu
