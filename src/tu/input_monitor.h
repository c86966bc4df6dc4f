#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tu/sample_source.h"

namespace tu {

// The terminal unit's input as it goes by to the receiver, for the tuning indicator: the
// latest samples are kept, and their level can be had at any tone or across a band, so that a
// signal off the receiver's tones shows where it is.
class InputMonitor : public SampleSource {
  public:
    static constexpr std::size_t window = 512;  // 64 ms at the modem's rate: bins of ~16 Hz

    explicit InputMonitor(std::unique_ptr<SampleSource> input);

    std::size_t read(std::span<float> out) override;
    bool ended() const override { return input_->ended(); }
    std::int64_t takeLost() override;
    std::optional<std::int64_t> knownLength() const override { return input_->knownLength(); }

    // The level at `hz` over the latest window, in dB of full scale (a full-scale sine: 0 dB).
    double levelDb(double hz) const;
    // The levels at the centres of `out.size()` equal bins from `lowHz` to `highHz`.
    void spectrum(double lowHz, double highHz, std::span<float> out) const;

  private:
    void keep(std::span<const float> samples);

    std::unique_ptr<SampleSource> input_;
    std::vector<float> latest_;  // a ring of the last `window` samples
    std::size_t next_ = 0;
    std::vector<float> taper_;
};

}  // namespace tu
