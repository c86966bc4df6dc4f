#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tu/pcm_stream.h"
#include "tu/sample_format.h"

struct _snd_pcm;

namespace tu {

// One open ALSA PCM of a sound device, capture or playback, as float samples at the rate the
// device runs at: capture in the device's channels (two where it offers them), for the caller
// to choose among; playback mono, the same on every channel. The device's own sample format is
// converted here; its rate is kept (ALSA's plug layer is not asked to resample), so that the
// caller resamples with a filter of its own choosing. Never blocks, except in drain().
class AlsaPcm : public PcmStream {
  public:
    // Opens and sets up `device` (an ALSA name: "default", "plughw:1,0", a PCM of one's own);
    // null with `error` saying why when it cannot be used.
    static std::unique_ptr<PcmStream> open(const std::string& device, Direction direction,
                                           const Request& request, std::string& error);
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    int rate() const override { return rate_; }
    int channels() const override { return direction_ == Direction::capture ? channels_ : 1; }
    long read(std::span<float> out) override;
    long write(std::span<const float> in) override;
    long queued() override;
    int recover(int error) override;
    void drain() override;

  private:
    AlsaPcm() = default;
    std::string setUp(Direction direction, const Request& request);

    _snd_pcm* pcm_ = nullptr;
    Direction direction_ = Direction::capture;
    int rate_ = 0;
    int channels_ = 1;
    SampleFormat format_ = SampleFormat::s16;
    int frameBytes_ = 2;
    std::string formatName_;
    std::vector<unsigned char> raw_;
};

}  // namespace tu
