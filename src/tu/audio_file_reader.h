#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tu/sample_source.h"

struct sf_private_tag;
struct msresamp_rrrf_s;

namespace tu {

class FirDecimator;

// The lowest and highest sample rates of the audio files the terminal unit reads and writes.
inline constexpr int lowestAudioRate = 8000;
inline constexpr int highestAudioRate = 48000;

// An audio file through libsndfile: WAV or any other format it reads, 8 to 48 kHz, any sample
// format, its first channel, brought to the modem's rate where it differs: decimated by a
// low-pass filter from a whole multiple of it, otherwise resampled with liquid-dsp.
// A file that cannot be used throws pc::UserError with a one-line message naming it.
class AudioFileReader : public SampleSource {
  public:
    explicit AudioFileReader(const std::string& path, int rate = 8000);
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    std::size_t read(std::span<float> out) override;
    bool ended() const override { return ended_; }
    std::optional<std::int64_t> knownLength() const override { return length_; }
    std::int64_t length() const { return length_; }
    int fileRate() const { return fileRate_; }
    int fileChannels() const { return channels_; }

  private:
    bool refill();  // more samples at the modem's rate into pending_; false at the end
    std::size_t readFrames(std::span<float> mono);  // from the file, at its rate

    sf_private_tag* file_ = nullptr;
    msresamp_rrrf_s* resampler_ = nullptr;
    std::unique_ptr<FirDecimator> decimator_;  // for a whole multiple of the modem's rate
    int factor_ = 1;
    int fileRate_ = 0;
    int channels_ = 1;
    std::int64_t length_ = 0;
    std::int64_t delivered_ = 0;
    std::int64_t toSkip_ = 0;  // the resampler's delay, dropped from the front
    bool fileEnded_ = false;
    bool ended_ = false;  // every sample delivered, or the file held fewer than it said
    bool pcm16_ = false;
    std::vector<float> frames_, input_, pending_;
    std::vector<short> shorts_;
    std::size_t pendingNext_ = 0;
};

}  // namespace tu
