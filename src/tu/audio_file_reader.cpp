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

#include "pc/user_error.h"

namespace tu {

namespace {

constexpr std::size_t blockFrames = 16384;
// How much of a stereo file's opening is looked at to choose its channel.
constexpr int choosingSeconds = 10;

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

AudioFileReader::AudioFileReader(const std::string& path, int rate, InputChannel channel) {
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
    if (fileRate_ < lowestAudioRate || fileRate_ > highestInputRate) {
        sf_close(file_);
        file_ = nullptr;
        fail(path, "sample rate " + std::to_string(info.samplerate) + " Hz is out of range (" +
                       std::to_string(lowestAudioRate) + " to " + std::to_string(highestInputRate) +
                       " Hz)");
    }
    if (info.frames <= 0) {
        sf_close(file_);
        file_ = nullptr;
        fail(path, "holds no audio");
    }
    conditioner_ = std::make_unique<InputConditioner>(channel, channels_, fileRate_, rate, true);
    length_ = conditioner_->outputLength(info.frames);
    pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (!conditioner_->chooser().decided() && info.seekable) chooseChannel(path);
}

AudioFileReader::~AudioFileReader() {
    if (file_) sf_close(file_);
}

void AudioFileReader::chooseChannel(const std::string& path) {
    // The opening is read ahead, and the file read again from its start on the channel chosen
    // (or both mixed, where neither shows a signal in it: the choice is then made as it plays).
    const QuietStandardError quiet;
    const auto channels = static_cast<std::size_t>(channels_);
    const auto most = static_cast<sf_count_t>(choosingSeconds) * fileRate_;
    ChannelChooser& chooser = conditioner_->chooser();
    for (sf_count_t read = 0; read < most && !chooser.decided();) {
        frames_.resize(blockFrames * channels);
        const sf_count_t got = sf_readf_float(file_, frames_.data(), blockFrames);
        if (got <= 0) break;
        chooser.look(
            std::span<const float>(frames_).first(static_cast<std::size_t>(got) * channels));
        read += got;
    }
    chooser.lookedEnough();
    if (sf_seek(file_, 0, SEEK_SET) != 0) fail(path, "cannot be read again from its start");
}

std::size_t AudioFileReader::readFrames(std::size_t frames, std::vector<float>& out) {
    // 16-bit PCM is read as integers and scaled here, as libsndfile itself would scale it, in
    // a loop the compiler vectorises. Mono at the modem's rate is read straight into `out`.
    const QuietStandardError quiet;
    const auto wanted = static_cast<sf_count_t>(frames);
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t start = out.size();
    const bool straight = conditioner_->passesAsItIs();
    sf_count_t got = 0;
    float* into = nullptr;
    if (straight) {
        out.resize(start + frames);
        into = out.data() + start;
    } else {
        frames_.resize(frames * channels);
        into = frames_.data();
    }
    if (pcm16_) {
        shorts_.resize(frames * channels);
        got = sf_readf_short(file_, shorts_.data(), wanted);
        constexpr float scale = 1.0f / 32768.0f;
        const auto samples = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels;
        for (std::size_t i = 0; i < samples; ++i)
            into[i] = static_cast<float>(shorts_[i]) * scale;
    } else {
        got = sf_readf_float(file_, into, wanted);
    }
    if (got < wanted) fileEnded_ = true;
    const auto n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    if (straight) {
        out.resize(start + n);
    } else {
        conditioner_->push(std::span<const float>(frames_).first(n * channels), out);
    }
    return n;
}

bool AudioFileReader::refill() {
    pendingNext_ = 0;
    pending_.clear();
    const std::size_t read = fileEnded_ ? 0 : readFrames(blockFrames, pending_);
    if (!conditioner_->converts()) return !pending_.empty();
    // Past the end of the file, silence flushes the rate converter's delay out.
    if (read == 0) {
        frames_.assign(blockFrames * static_cast<std::size_t>(channels_), 0.0f);
        conditioner_->push(frames_, pending_);
    }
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
