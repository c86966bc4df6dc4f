/*
 * Opens a sound device through ALSA without blocking, settles its format, channels and rate, and
 * moves samples between the device's layout and floats. The static open() makes the object and
 * setUp() negotiates with the device, leaving the rate, channel count and frame size that read()
 * and write() convert by. Both go through raw_, so one call at a time may use an object. Failures
 * come back as negative ALSA codes, which the caller sorts with meansDeviceGone() and, where the
 * device is still there, hands to recover().
 */
#include "tu/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

#include "tu/audio_file_reader.h"
#include "tu/sample_format.h"

namespace tu {

namespace {

// The sample formats taken, in the order asked for: what sound devices offer natively.
struct FormatName {
    snd_pcm_format_t alsa;
    SampleFormat ours;
};
// The order is the preference: setUp() takes the first entry the device accepts, so moving a line
// changes which format is used on devices that offer several.
constexpr FormatName formats[] = {
    {SND_PCM_FORMAT_FLOAT_LE, SampleFormat::float32},
    {SND_PCM_FORMAT_S16_LE, SampleFormat::s16},
    {SND_PCM_FORMAT_S32_LE, SampleFormat::s32},
    {SND_PCM_FORMAT_S24_3LE, SampleFormat::s24in3},
    {SND_PCM_FORMAT_S24_LE, SampleFormat::s24in4},
    {SND_PCM_FORMAT_U8, SampleFormat::u8},
};

// ALSA's library says what went wrong on standard error unless told otherwise; that would
// write over the user's terminal. Its error codes are reported instead.
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The handler is set for the whole process, and the static's initialiser runs it once however many
// devices are opened.
void quietAlsaMessages() {
    static const bool quiet = [] {
        snd_lib_error_set_handler(ignoreAlsaMessage);
        return true;
    }();
    (void)quiet;
}

}  // namespace

std::unique_ptr<PcmStream> AlsaPcm::open(const std::string& device, Direction direction,
                                         const Request& request, std::string& error) {
    quietAlsaMessages();
    std::unique_ptr<AlsaPcm> pcm(new AlsaPcm);
    pcm->direction_ = direction;
    const int result = snd_pcm_open(
        &pcm->pcm_, device.c_str(),
        direction == Direction::capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
        SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE);
    if (result < 0) {
        // Leaves the destructor nothing to close after a failed open.
        pcm->pcm_ = nullptr;
        error = device + ": " + snd_strerror(result);
        return nullptr;
    }
    // An empty string means success. On failure the handle is already open, and the unique_ptr's
    // destructor closes it on return.
    error = pcm->setUp(direction, request);
    if (!error.empty()) {
        error = device + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<PcmStream>(pcm.release());
}

std::string AlsaPcm::setUp(Direction direction, const Request& request) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int result = snd_pcm_hw_params_any(pcm_, hw);
    if (result < 0) return std::string("no usable settings (") + snd_strerror(result) + ")";
    if (snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        return "takes no interleaved samples";
    const FormatName* chosen = nullptr;
    for (const FormatName& format : formats) {
        // Zero means the format is still possible within the settings narrowed so far, so the
        // access type has to be fixed before this test.
        if (snd_pcm_hw_params_test_format(pcm_, hw, format.alsa) == 0) {
            snd_pcm_hw_params_set_format(pcm_, hw, format.alsa);
            chosen = &format;
            break;
        }
    }
    if (!chosen) return "offers no sample format of 8 to 32 bits";
    format_ = chosen->ours;
    formatName_ = snd_pcm_format_name(chosen->alsa);
    // A stereo input is heard on the channel that carries the signal: both are read.
    unsigned channels = direction == Direction::capture ? 2 : 1;
    // The nearest count is granted, not necessarily the one asked for: a device with only one
    // channel gives 1 for capture, and channels_ keeps what was granted.
    if (snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels) < 0) return "no channel count";
    channels_ = static_cast<int>(channels);
    unsigned rate = static_cast<unsigned>(request.rate);
    // Without ALSA's resampling this lands on a rate the device itself runs at: 8000 asked of a
    // device that starts at 44100 gives 44100. The caller has to ask rate() rather than assume its
    // request was met.
    if (snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr) < 0) return "no sample rate";
    // Capture is brought to the modem's rate from any rate a recording may have; playback
    // runs at a rate the transmitter writes.
    const int highest = direction == Direction::capture ? highestInputRate : highestAudioRate;
    if (rate < static_cast<unsigned>(lowestAudioRate) || rate > static_cast<unsigned>(highest)) {
        return "runs at " + std::to_string(rate) + " Hz, out of range (" +
               std::to_string(lowestAudioRate) + " to " + std::to_string(highest) + " Hz)";
    }
    rate_ = static_cast<int>(rate);
    unsigned buffer = static_cast<unsigned>(request.bufferMicros);
    unsigned period = static_cast<unsigned>(request.periodMicros);
    // Period and buffer times are wishes, their results unchecked; it is the call that installs
    // the whole set below that can refuse.
    snd_pcm_hw_params_set_period_time_near(pcm_, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &buffer, nullptr);
    result = snd_pcm_hw_params(pcm_, hw);
    if (result < 0) return std::string("refused its settings (") + snd_strerror(result) + ")";

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm_, sw);
    if (direction == Direction::playback) {
        // Playback starts by itself once this many frames are queued: 30,000 microseconds at 48000
        // Hz is 1440 frames. The floor of 1 keeps a very short request from giving a threshold of
        // zero.
        const auto start = std::max<snd_pcm_uframes_t>(
            1, static_cast<snd_pcm_uframes_t>(request.startMicros * rate_ / 1'000'000));
        snd_pcm_sw_params_set_start_threshold(pcm_, sw, start);
    }
    snd_pcm_sw_params(pcm_, sw);
    // A frame is one sample for each channel, so 16-bit stereo takes 2 × 2 = 4 bytes.
    frameBytes_ = static_cast<int>(bytesPerSample(format_)) * channels_;
    if (direction == Direction::capture) {
        // Capture is started here so that samples gather before the first read().
        result = snd_pcm_start(pcm_);
        if (result < 0) return std::string("cannot start (") + snd_strerror(result) + ")";
    }
    return {};
}

AlsaPcm::~AlsaPcm() {
    if (pcm_) snd_pcm_close(pcm_);
}

// Gives frames, not samples: room for 320 floats on a stereo device asks for 160 frames, and a
// return of 160 means all 320 were filled, interleaved. Zero means nothing has come in yet; a
// negative value is an ALSA error.
long AlsaPcm::read(std::span<float> out) {
    const std::size_t frames = out.size() / static_cast<std::size_t>(channels_);
    raw_.resize(frames * static_cast<std::size_t>(frameBytes_));
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, raw_.data(), frames);
    if (got == -EAGAIN) return 0;
    if (got < 0) return got;
    const std::size_t sampleBytes = bytesPerSample(format_);
    const auto samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = decodeSample(raw_.data() + i * sampleBytes, format_);
    return got;
}

// Each input sample becomes one frame, so in.size() is also the frame count. The return may be
// less than that when the device's buffer has little room, and zero when it has none; the caller
// decides what becomes of the rest.
long AlsaPcm::write(std::span<const float> in) {
    raw_.resize(in.size() * static_cast<std::size_t>(frameBytes_));
    const std::size_t sampleBytes = bytesPerSample(format_);
    unsigned char* p = raw_.data();
    for (const float sample : in) {
        for (int c = 0; c < channels_; ++c, p += sampleBytes)  // the same on every channel
            encodeSample(p, sample, format_);
    }
    const snd_pcm_sframes_t put = snd_pcm_writei(pcm_, raw_.data(), in.size());
    if (put == -EAGAIN) return 0;
    return put;
}

long AlsaPcm::queued() {
    snd_pcm_sframes_t delay = 0;
    const int result = snd_pcm_delay(pcm_, &delay);
    if (result < 0) return result;
    // ALSA can report a negative delay after an underrun. It is raised to zero so that a negative
    // return means an error and nothing else.
    return std::max<snd_pcm_sframes_t>(delay, 0);
}

// A suspended device is resumed where it can be. Otherwise, as after an overrun or underrun, the
// stream is prepared afresh. Capture must then be started again, while playback waits for its
// start threshold to fill. A negative return means the stream could not be brought back.
int AlsaPcm::recover(int error) {
    int result = error;
    if (error == -ESTRPIPE && snd_pcm_resume(pcm_) == 0) return 0;
    result = snd_pcm_prepare(pcm_);
    if (result < 0) return result;
    if (direction_ == Direction::capture) return snd_pcm_start(pcm_);
    return 0;
}

void AlsaPcm::drain() {
    // In non-blocking mode snd_pcm_drain would return at once with the sound still queued, so
    // blocking is turned on first.
    snd_pcm_nonblock(pcm_, 0);
    snd_pcm_drain(pcm_);
}

// Overruns and underruns (-EPIPE) and suspension (-ESTRPIPE) are left out, since recover() can
// bring the stream back from those without opening the device again.
bool meansDeviceGone(int error) {
    return error == -ENODEV || error == -EBADFD || error == -ENXIO || error == -EIO ||
           error == -ENOENT;
}

std::string pcmErrorText(int error) {
    return snd_strerror(error);
}

}  // namespace tu
