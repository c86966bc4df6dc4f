#pragma once
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace tu {

// Products without the checks for infinities that std::complex makes: the modem's values are
// always finite, and these run for every sample.
inline std::complex<float> times(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline std::complex<float> times(float a, std::complex<float> b) {
    return {a * b.real(), a * b.imag()};
}

// The filter matched to one bit of a tone: the input's correlation with the tone over the last
// `length` samples, slid along sample by sample. The window's sum is kept by adding the newest
// product and taking away the oldest, so each sample costs the same whatever the bit length.
class ToneCorrelator {
  public:
    ToneCorrelator(double hz, int rate, int length);

    // Moves the tone (for frequency tracking); the window's contents keep their phase.
    void setFrequency(double hz);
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
        const std::complex<float> product = times(sample, rotor_);
        rotor_ = times(rotor_, step_);
        if (++sinceNormalised_ == 1024) normaliseRotor();
        sum_ += std::complex<double>(product) - std::complex<double>(window_[next_]);
        window_[next_] = product;
        if (++next_ == window_.size()) next_ = 0;
        return std::norm(sum_) * scale_ * scale_;
    }

  private:
    void normaliseRotor();

    double hz_;
    int rate_;
    std::complex<float> rotor_{1, 0}, step_;
    int sinceNormalised_ = 0;
    std::vector<std::complex<float>> window_;
    std::size_t next_ = 0;
    std::complex<double> sum_{0, 0};
    double scale_;
};

// A pair of such filters at +hz and −hz about the middle of a signal mixed down to 0 Hz: one
// rotor serves both, and the two products share their multiplications.
class MirroredCorrelators {
  public:
    MirroredCorrelators(double hz, double rate, int length);

    // The powers in the window at +hz and at −hz, on the scale of ToneCorrelator.
    std::pair<double, double> pushPower(std::complex<float> sample) {
        const float ac = sample.real() * rotor_.real(), bd = sample.imag() * rotor_.imag();
        const float ad = sample.real() * rotor_.imag(), bc = sample.imag() * rotor_.real();
        const std::complex<float> up{ac - bd, ad + bc};    // sample · rotor
        const std::complex<float> down{ac + bd, bc - ad};  // sample · conj(rotor)
        rotor_ = times(rotor_, step_);
        if (++sinceNormalised_ == 1024) normaliseRotor();
        Products& old = window_[next_];
        upSum_ += std::complex<double>(up) - std::complex<double>(old.up);
        downSum_ += std::complex<double>(down) - std::complex<double>(old.down);
        old = {up, down};
        if (++next_ == window_.size()) next_ = 0;
        return {std::norm(upSum_) * scale_, std::norm(downSum_) * scale_};
    }

  private:
    struct Products {
        std::complex<float> up, down;
    };
    void normaliseRotor();

    std::complex<float> rotor_{1, 0}, step_;
    int sinceNormalised_ = 0;
    std::vector<Products> window_;
    std::size_t next_ = 0;
    std::complex<double> upSum_{0, 0}, downSum_{0, 0};
    double scale_;  // of the power
};

}  // namespace tu
