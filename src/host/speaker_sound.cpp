/*
 * Turns the latest tone frequency into samples inside PortAudio's callback. toneChanged() stores
 * the frequency in an atomic, and the callback reaches fill(), which reads it once a buffer and
 * keeps the wave's phase and level from one buffer to the next. open() initialises, opens and
 * starts in that order, undoing the steps already taken when one fails.
 */
#include "host/speaker_sound.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>

namespace host {

namespace {

constexpr double sampleRate = 48000;
constexpr double volume = 0.15;
constexpr double rampPerSample = 1.0 / 96;  // 2 ms from silence to full level

// The audio back ends report a missing device on stderr, which is the user's terminal: they are
// kept quiet while the stream is set up.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

}  // namespace

struct SpeakerCallback {
    static int render(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        static_cast<SpeakerSound*>(self)->fill(static_cast<float*>(output), frames);
        return paContinue;
    }
};

std::unique_ptr<SpeakerSound> SpeakerSound::open() {
    QuietStderr quiet;
    if (Pa_Initialize() != paNoError) return nullptr;
    std::unique_ptr<SpeakerSound> sound(new SpeakerSound());
    PaStream* stream = nullptr;
    if (Pa_GetDefaultOutputDevice() == paNoDevice ||
        Pa_OpenDefaultStream(&stream, 0, 1, paFloat32, sampleRate, paFramesPerBufferUnspecified,
                             &SpeakerCallback::render, sound.get()) != paNoError) {
        Pa_Terminate();
        return nullptr;
    }
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        Pa_Terminate();
        return nullptr;
    }
    // Set only once the stream runs: on the failures above it stays null, so the destructor
    // returns early and does not terminate PortAudio a second time.
    sound->stream_ = stream;
    return sound;
}

SpeakerSound::~SpeakerSound() {
    if (!stream_) return;
    QuietStderr quiet;
    // Stopping first ends the callbacks, which hold a pointer to this object.
    Pa_StopStream(static_cast<PaStream*>(stream_));
    Pa_CloseStream(static_cast<PaStream*>(stream_));
    Pa_Terminate();
}

void SpeakerSound::fill(float* out, unsigned long frames) {
    const int hz = frequency_.load(std::memory_order_relaxed);
    for (unsigned long i = 0; i < frames; ++i) {
        const double target = hz > 0 ? 1.0 : 0.0;
        if (level_ < target) level_ = std::min(target, level_ + rampPerSample);
        if (level_ > target) level_ = std::max(target, level_ - rampPerSample);
        // At 1000 Hz the phase grows by 1/48 a sample, so a cycle takes 48 samples, half of them
        // high. Without a tone the phase stands still, and the level fades out from the sign it
        // last had.
        if (hz > 0) {
            phase_ += hz / sampleRate;
            if (phase_ >= 1) phase_ -= 1;
        }
        const double square = phase_ < 0.5 ? 1.0 : -1.0;  // the speaker is driven on/off
        out[i] = static_cast<float>(square * level_ * volume);
    }
}

}  // namespace host
