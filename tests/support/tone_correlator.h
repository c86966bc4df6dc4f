#pragma once
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tu/complex_product.h"

namespace support {

// The filter matched to one bit of a tone: the input's correlation with the tone over the last
// `length` samples, slid along sample by sample. The window's sum is kept by adding the newest
// product and taking away the oldest, so each sample costs the same whatever the bit length.
class ToneCorrelator {
  public:
    ToneCorrelator(double hz, int rate, int length)
        : hz_(hz), rate_(rate), window_(static_cast<std::size_t>(length)), scale_(2.0 / length) {
        setFrequency(hz);
    }

    // Moves the tone (for frequency tracking); the window's contents keep their phase.
    void setFrequency(double hz) {
        hz_ = hz;
        step_ = std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * hz / rate_));
    }
    double frequency() const { return hz_; }

    // Takes the next input sample; gives the correlation's magnitude, on the scale of the
    // tone's amplitude (a steady real tone of amplitude A filling the window gives about A).
    template <typename Sample>
    float push(Sample sample) {
        return static_cast<float>(std::sqrt(pushPower(sample)));
    }
    // The same, squared: the power in the window. The input is real, or complex (a signal
    // mixed down, whose tone of amplitude A shows as A/2).
    template <typename Sample>
    double pushPower(Sample sample) {
        const std::complex<float> product = tu::times(sample, rotor_);
        rotor_ = tu::times(rotor_, step_);
        if (++sinceNormalised_ == 1024) normaliseRotor();
        sum_ += std::complex<double>(product) - std::complex<double>(window_[next_]);
        window_[next_] = product;
        if (++next_ == window_.size()) next_ = 0;
        return std::norm(sum_) * scale_ * scale_;
    }

  private:
    void normaliseRotor() {
        rotor_ /= std::abs(rotor_);
        sinceNormalised_ = 0;
    }

    double hz_;
    int rate_;
    std::complex<float> rotor_{1, 0}, step_;
    int sinceNormalised_ = 0;
    std::vector<std::complex<float>> window_;
    std::size_t next_ = 0;
    std::complex<double> sum_{0, 0};
    double scale_;
};

}  // namespace support
