#pragma once
#include <span>
#include <string>

struct sf_private_tag;

namespace tu {

// Where the terminal unit's transmitted audio goes.
class SampleSink {
  public:
    virtual ~SampleSink() = default;
    virtual int rate() const = 0;
    virtual void write(std::span<const float> samples) = 0;
    virtual void close() {}
};

// A mono WAV file of 16-bit (or 8-bit, or 32-bit float) samples through libsndfile. Its header is
// brought up to date with every write, so that the file is whole however the run ends.
class WavWriter : public SampleSink {
  public:
    WavWriter(const std::string& path, int rate, int bits = 16);  // throws pc::UserError
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    int rate() const override { return rate_; }
    void write(std::span<const float> samples) override;
    void close() override;

  private:
    sf_private_tag* file_ = nullptr;
    int rate_;
};

}  // namespace tu
