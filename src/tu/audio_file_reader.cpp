#include "tu/audio_file_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <string>

#include <liquid/liquid.h>

#include "pc/user_error.h"
#include "tu/fir_decimator.h"

namespace tu {

namespace {

constexpr std::size_t blockFrames = 16384;
constexpr float stopBandDb = 70;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw pc::UserError(path + ": " + what);
}

// libsndfile's MP3 decoder prints its notes ("Illegal Audio-MPEG-Header", "Trying to resync")
// on standard error, ahead of our own message or over the user's terminal. While it probes and
// decodes, standard error goes to /dev/null.
class QuietStandardError {
  public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

// liquid-dsp 1.5 leaks a small search object each time it designs the resampler's half-band
// filters (qs1dsearch_create in its filter design); nothing of ours to free. Under the leak
// checker, that one is not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:qs1dsearch_create\n";
}

AudioFileReader::AudioFileReader(const std::string& path, int rate) {
    // "-" is standard input, which libsndfile reads as a stream.
    const bool standardInput = path == "-";
    std::error_code error;
    if (!standardInput && !std::filesystem::exists(path, error)) fail(path, "no such file");
    if (std::filesystem::is_directory(path, error)) fail(path, "is a directory, not an audio file");
    if (standardInput) {
        // no probe: what it reads is gone
    } else if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        fail(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    SF_INFO info{};
    {
        const QuietStandardError quiet;
        file_ = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file_) {
        const int code = sf_error(nullptr);
        const std::string reason = sf_strerror(nullptr);
        if (code == SF_ERR_UNRECOGNISED_FORMAT) fail(path, "not an audio file (" + reason + ")");
        fail(path, "damaged or truncated audio file (" + reason + ")");
    }
    fileRate_ = info.samplerate;
    channels_ = std::max(1, info.channels);
    if (fileRate_ < lowestAudioRate || fileRate_ > highestAudioRate) {
        sf_close(file_);
        file_ = nullptr;
        fail(path, "sample rate " + std::to_string(info.samplerate) + " Hz is out of range (" +
                       std::to_string(lowestAudioRate) + " to " + std::to_string(highestAudioRate) +
                       " Hz)");
    }
    if (info.frames <= 0) {
        sf_close(file_);
        file_ = nullptr;
        fail(path, "holds no audio");
    }
    length_ = info.frames;
    if (fileRate_ != rate && fileRate_ % rate == 0) {
        // A whole multiple of the modem's rate (48 kHz, 16 kHz): one low-pass filter computed
        // only at the samples kept, far cheaper than a resampler.
        factor_ = fileRate_ / rate;
        decimator_ = FirDecimator::lowPass(factor_, stopBandDb);
        toSkip_ = FirDecimator::lowPassDelay;
        length_ = info.frames / factor_;
    } else if (fileRate_ != rate) {
        const float ratio = static_cast<float>(rate) / static_cast<float>(fileRate_);
        resampler_ = msresamp_rrrf_create(ratio, stopBandDb);
        toSkip_ = std::lround(msresamp_rrrf_get_delay(resampler_));
        length_ = static_cast<std::int64_t>(
            std::floor(static_cast<double>(info.frames) * rate / fileRate_));
    }
    pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

AudioFileReader::~AudioFileReader() {
    if (resampler_) msresamp_rrrf_destroy(resampler_);
    if (file_) sf_close(file_);
}

std::size_t AudioFileReader::readFrames(std::span<float> mono) {
    // The first channel. 16-bit PCM is read as integers and scaled here, as libsndfile
    // itself would scale it, in a loop the compiler vectorises.
    const QuietStandardError quiet;
    const auto wanted = static_cast<sf_count_t>(mono.size());
    const auto channels = static_cast<std::size_t>(channels_);
    sf_count_t got = 0;
    if (pcm16_) {
        shorts_.resize(mono.size() * channels);
        got = sf_readf_short(file_, shorts_.data(), wanted);
        constexpr float scale = 1.0f / 32768.0f;
        const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
        if (channels == 1) {
            for (std::size_t i = 0; i < frames; ++i)
                mono[i] = static_cast<float>(shorts_[i]) * scale;
        } else {
            for (std::size_t i = 0; i < frames; ++i)
                mono[i] = static_cast<float>(shorts_[i * channels]) * scale;
        }
    } else if (channels == 1) {
        got = sf_readf_float(file_, mono.data(), wanted);
    } else {
        frames_.resize(mono.size() * channels);
        got = sf_readf_float(file_, frames_.data(), wanted);
        for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<sf_count_t>(got, 0)); ++i)
            mono[i] = frames_[i * channels];
    }
    if (got < wanted) fileEnded_ = true;
    return static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
}

bool AudioFileReader::refill() {
    pendingNext_ = 0;
    if (!decimator_ && !resampler_) {
        // At the modem's rate the samples are read straight into what is handed out (sized
        // once: a vector kept at its size is not filled again).
        pending_.resize(blockFrames);
        pending_.resize(fileEnded_ ? 0 : readFrames(pending_));
        return !pending_.empty();
    }
    pending_.clear();
    input_.resize(blockFrames);
    input_.resize(fileEnded_ ? 0 : readFrames(input_));
    if (decimator_) {
        if (fileEnded_ && input_.empty()) input_.assign(blockFrames, 0.0f);
        decimator_->push(input_, pending_);
        const auto skip = static_cast<std::size_t>(
            std::min<std::int64_t>(toSkip_, static_cast<std::int64_t>(pending_.size())));
        pendingNext_ = skip;
        toSkip_ -= static_cast<std::int64_t>(skip);
        return true;
    }
    // Past the end of the file, silence flushes the resampler's delay out.
    if (fileEnded_ && input_.empty()) input_.assign(blockFrames, 0.0f);
    pending_.resize(static_cast<std::size_t>(
        2 +
        2 * std::ceil(static_cast<double>(input_.size()) * msresamp_rrrf_get_rate(resampler_))));
    unsigned produced = 0;
    msresamp_rrrf_execute(resampler_, input_.data(), static_cast<unsigned>(input_.size()),
                          pending_.data(), &produced);
    pending_.resize(produced);
    const auto skip = static_cast<std::size_t>(
        std::min<std::int64_t>(toSkip_, static_cast<std::int64_t>(pending_.size())));
    pendingNext_ = skip;
    toSkip_ -= static_cast<std::int64_t>(skip);
    return true;
}

std::size_t AudioFileReader::read(std::span<float> out) {
    std::size_t written = 0;
    while (written < out.size() && delivered_ < length_) {
        if (pendingNext_ == pending_.size() && !refill()) {
            ended_ = true;
            break;
        }
        const std::size_t n = std::min({out.size() - written, pending_.size() - pendingNext_,
                                        static_cast<std::size_t>(length_ - delivered_)});
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingNext_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(written));
        pendingNext_ += n;
        written += n;
        delivered_ += static_cast<std::int64_t>(n);
    }
    if (delivered_ == length_) ended_ = true;
    return written;
}

}  // namespace tu
