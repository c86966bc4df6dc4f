#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tu {

// Where the terminal unit's input comes from: a stream of samples at the modem's rate, from a
// file, from memory or from a capture device as they come in.
class SampleSource {
  public:
    virtual ~SampleSource() = default;

    // Writes what is there now to the front of `out`, at most `out.size()` samples, and gives
    // how many. Fewer than asked, or none, is no end: a capture device may not have more yet.
    // Never waits.
    virtual std::size_t read(std::span<float> out) = 0;
    // Whether the stream has ended: once it says so, read gives nothing more.
    virtual bool ended() const = 0;
    // Samples the stream lost since the last call (a device's overrun, the time it was away),
    // which lie just before the next sample that read gives; a read never gives samples from
    // both sides of a gap. Their place is kept with silence, so that what follows keeps its time.
    virtual std::int64_t takeLost() { return 0; }
    // How many samples there are in all, where that is known before the end (a file, a buffer);
    // a live stream has no length.
    virtual std::optional<std::int64_t> knownLength() const { return std::nullopt; }
};

// Samples already in memory, at the modem's rate.
class SampleBuffer : public SampleSource {
  public:
    explicit SampleBuffer(std::vector<float> samples) : samples_(std::move(samples)) {}

    std::size_t read(std::span<float> out) override;
    bool ended() const override { return next_ == samples_.size(); }
    std::optional<std::int64_t> knownLength() const override { return length(); }
    std::int64_t length() const { return static_cast<std::int64_t>(samples_.size()); }

  private:
    std::vector<float> samples_;
    std::size_t next_ = 0;
};

}  // namespace tu
