#pragma once
#include <functional>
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
// brought up to date with every write, so that the file is whole however the run ends. It is
// written as RF64, which libsndfile keeps as a plain WAV file while it is below 4 GiB: a longer
// one (12 hours at 48 kHz) becomes RF64 instead of a WAV whose sizes have wrapped.
//
// A write that fails (a full disk) is told to `failed` with the reason, and the file is closed
// there, its header stating what it holds.
class WavWriter : public SampleSink {
  public:
    using Failed = std::function<void(const std::string& reason)>;
    // Throws pc::UserError.
    WavWriter(const std::string& path, int rate, int bits = 16, Failed failed = {});
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    int rate() const override { return rate_; }
    void write(std::span<const float> samples) override;
    void close() override;

  private:
    void fail(const std::string& reason);

    sf_private_tag* file_ = nullptr;
    int rate_;
    Failed failed_;
};

}  // namespace tu
