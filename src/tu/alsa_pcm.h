#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct _snd_pcm;

namespace tu {

// One open ALSA PCM of a sound device, capture or playback, as mono float samples at the rate
// the device runs at. The device's own sample format and channel count are converted here; its
// rate is kept (ALSA's plug layer is not asked to resample), so that the caller resamples with
// a filter of its own choosing. Never blocks, except in drain().
class AlsaPcm {
  public:
    enum class Direction { capture, playback };
    struct Request {
        int rate = 8000;                      // the rate to ask for; the device may offer another
        std::int64_t bufferMicros = 500'000;  // how much the device's buffer holds
        std::int64_t periodMicros = 10'000;
        std::int64_t startMicros = 0;  // playback: how much is queued before it starts
    };

    // Opens and sets up `device` (an ALSA name: "default", "plughw:1,0", a PCM of one's own);
    // null with `error` saying why when it cannot be used.
    static std::unique_ptr<AlsaPcm> open(const std::string& device, Direction direction,
                                         const Request& request, std::string& error);
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    const std::string& formatName() const { return formatName_; }

    // Frames read or written (0: none can be now), or a negative error code of ALSA's.
    long read(std::span<float> out);
    long write(std::span<const float> in);
    // Playback: frames queued and not yet played, or a negative error code.
    long queued();
    // After -EPIPE (an xrun) or -ESTRPIPE (a suspend): 0 once the stream runs again.
    int recover(int error);
    // Playback: waits until what is queued has been played.
    void drain();

    // Errors after which the device is no longer there (unplugged, its driver gone).
    static bool meansGone(int error);
    static std::string errorText(int error);

  private:
    AlsaPcm() = default;
    std::string setUp(Direction direction, const Request& request);

    _snd_pcm* pcm_ = nullptr;
    Direction direction_ = Direction::capture;
    int rate_ = 0;
    int channels_ = 1;
    int format_ = 0;  // snd_pcm_format_t
    int frameBytes_ = 2;
    std::string formatName_;
    std::vector<unsigned char> raw_;
};

}  // namespace tu
