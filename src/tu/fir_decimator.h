#pragma once
#include <span>
#include <vector>

namespace tu {

// A low-pass FIR filter computed only at the samples kept: every factor-th input sample, the
// window of the last taps samples (zeros before the first) times the taps, in a dot product that
// the compiler can run as vector arithmetic.
class FirDecimator {
  public:
    FirDecimator(int factor, std::span<const float> taps);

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
