#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tu/channel_chooser.h"
#include "tu/input_conditioner.h"
#include "tu/sample_source.h"

struct sf_private_tag;

namespace tu {

// The lowest and highest sample rates of the audio the terminal unit writes, and the highest
// it reads (a recording, a capture device).
inline constexpr int lowestAudioRate = 8000;
inline constexpr int highestAudioRate = 48000;
inline constexpr int highestInputRate = 192000;

// An audio file through libsndfile: WAV or any other format it reads, 8 to 192 kHz, any sample
// format, heard through the InputConditioner: of a stereo file the channel chosen (left to
// choose, the one that carries the signal, judged on the file's opening before anything is
// read), brought to the modem's rate where it differs.
// A file that cannot be used throws pc::UserError with a one-line message naming it.
class AudioFileReader : public SampleSource {
  public:
    explicit AudioFileReader(const std::string& path, int rate = 8000,
                             InputChannel channel = InputChannel::automatic);
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    std::size_t read(std::span<float> out) override;
    bool ended() const override { return ended_; }
    std::optional<std::int64_t> knownLength() const override { return length_; }
    std::int64_t length() const { return length_; }
    int fileRate() const { return fileRate_; }
    int fileChannels() const { return channels_; }
    InputChannel channel() const { return conditioner_->chooser().choice(); }  // as chosen

  private:
    bool refill();  // more samples at the modem's rate into pending_; false at the end
    // Appends what up to `frames` frames from the file give, as the modem hears them; gives
    // how many frames were read.
    std::size_t readFrames(std::size_t frames, std::vector<float>& out);
    void chooseChannel(const std::string& path);

    sf_private_tag* file_ = nullptr;
    std::unique_ptr<InputConditioner> conditioner_;
    int fileRate_ = 0;
    int channels_ = 1;
    std::int64_t length_ = 0;
    std::int64_t delivered_ = 0;
    bool fileEnded_ = false;
    bool ended_ = false;  // every sample delivered, or the file held fewer than it said
    bool pcm16_ = false;
    std::vector<float> frames_, pending_;
    std::vector<short> shorts_;
    std::size_t pendingNext_ = 0;
};

}  // namespace tu
