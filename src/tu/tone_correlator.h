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

// Two pairs of such filters at ±hz and ±otherHz about the middle of a signal mixed down to 0 Hz
// (the tones of an FSK pair and the reference filters beside them), computed side by side in
// vector registers: each pair's two products share their multiplications. Each filter's
// arithmetic is that of a filter of its own.
class MirroredCorrelators {
  public:
    MirroredCorrelators(double hz, double otherHz, double rate, int length);

    struct Powers {
        double up, down, otherUp, otherDown;  // at +hz, −hz, +otherHz, −otherHz
    };
    // The powers in the window, on the scale of ToneCorrelator.
    Powers pushPower(std::complex<float> sample) {
        // Lanes: (+hz, −hz, +otherHz, −otherHz); the rotors' imaginary parts carry the sign.
        const Float4 re = sample.real() * rotorRe_ - sample.imag() * rotorSignedIm_;
        const Float4 im = sample.real() * rotorSignedIm_ + sample.imag() * rotorRe_;
        const Float4 turnedRe = rotorRe_ * stepRe_ - rotorSignedIm_ * stepSignedIm_;
        rotorSignedIm_ = rotorRe_ * stepSignedIm_ + rotorSignedIm_ * stepRe_;
        rotorRe_ = turnedRe;
        if (++sinceNormalised_ == 1024) normaliseRotors();
        Products& old = window_[next_];
        sumRe_ += __builtin_convertvector(re, Double4) - __builtin_convertvector(old.re, Double4);
        sumIm_ += __builtin_convertvector(im, Double4) - __builtin_convertvector(old.im, Double4);
        old = {re, im};
        if (++next_ == window_.size()) next_ = 0;
        const Double4 power = (sumRe_ * sumRe_ + sumIm_ * sumIm_) * scale_;
        return {power[0], power[1], power[2], power[3]};
    }

  private:
    // GCC's and Clang's vector extension.
    using Float4 = float __attribute__((vector_size(16)));
    using Double4 = double __attribute__((vector_size(32)));
    struct Products {
        Float4 re, im;
    };
    void normaliseRotors();

    Float4 rotorRe_{1, 1, 1, 1}, rotorSignedIm_{0, 0, 0, 0};
    Float4 stepRe_, stepSignedIm_;
    int sinceNormalised_ = 0;
    std::vector<Products> window_;
    std::size_t next_ = 0;
    Double4 sumRe_{0, 0, 0, 0}, sumIm_{0, 0, 0, 0};
    double scale_;  // of the power
};

}  // namespace tu
