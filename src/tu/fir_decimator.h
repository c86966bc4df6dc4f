#pragma once
#include <memory>
#include <span>
#include <vector>

namespace tu {

// A low-pass FIR filter computed only at the samples kept: every factor-th input sample, the
// window of the last taps samples (zeros before the first) times the taps, in a dot product that
// the compiler can run as vector arithmetic.
class FirDecimator {
  public:
    FirDecimator(int factor, std::span<const float> taps);
    // From a whole multiple of a rate down to it (liquid-dsp designs the taps): unit gain at
    // 0 Hz, within 0.15 dB to 0.31 of the lower rate, −6 dB at 0.45, stopBandDb down from
    // about 0.65 on.
    static std::unique_ptr<FirDecimator> lowPass(int factor, float stopBandDb);
    // That filter's delay, in output samples.
    static constexpr int lowPassDelay = 6;

    // Filters the input that follows what came before; appends one output for every factor
    // input samples, the first for the first input sample.
    void push(std::span<const float> input, std::vector<float>& out);

  private:
    int factor_;
    std::size_t taps_;
    std::vector<float> h_;        // reversed: oldest sample first
    std::vector<float> history_;  // the input from the window of the next output on
    std::size_t next_ = 0;        // where in history_ the next output's window starts
};

}  // namespace tu
