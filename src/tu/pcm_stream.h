#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tu {

// An open sound device's stream as the live capture and playback use it: float samples at the
// device's rate, never blocking (except in drain()); capture gives the device's channels
// interleaved, playback takes mono. ALSA's PCM is the real one; tests give streams that fail
// as unplugged devices do, or that play a recording as a device would.
class PcmStream {
  public:
    enum class Direction { capture, playback };
    struct Request {
        int rate = 8000;                      // the rate to ask for; the device may offer another
        std::int64_t bufferMicros = 500'000;  // how much the device's buffer holds
        std::int64_t periodMicros = 10'000;
        std::int64_t startMicros = 0;  // playback: how much is queued before it starts
    };

    virtual ~PcmStream() = default;
    virtual int rate() const = 0;
    // Capture: the samples of each frame.
    virtual int channels() const { return 1; }
    // Frames read or written (0: none can be now), or a negative error code (-errno). A read
    // fills `out` with whole frames, interleaved.
    virtual long read(std::span<float> out) = 0;
    virtual long write(std::span<const float> in) = 0;
    // Playback: frames queued and not yet played, or a negative error code.
    virtual long queued() = 0;
    // After -EPIPE (an xrun) or -ESTRPIPE (a suspend): 0 once the stream runs again.
    virtual int recover(int error) = 0;
    // Playback: waits until what is queued has been played.
    virtual void drain() = 0;
};

// Opens a device by name; null, with `error` saying why, when it cannot be used.
using PcmOpener = std::function<std::unique_ptr<PcmStream>(
    const std::string& device, PcmStream::Direction direction, const PcmStream::Request& request,
    std::string& error)>;

// Errors after which a device is no longer there (unplugged, its driver gone).
bool meansDeviceGone(int error);
// What an error code means, in words.
std::string pcmErrorText(int error);

}  // namespace tu
