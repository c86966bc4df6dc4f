#pragma once
#include <complex>
#include <vector>

namespace tu {

// Filters matched to one bit of a tone, two pairs of them, at ±hz and ±otherHz about the middle
// of a signal mixed down to 0 Hz (the tones of an FSK pair and the reference filters beside
// them): each the input's correlation with its tone over the last `length` samples, slid along
// sample by sample, the window's sum kept by adding the newest product and taking away the
// oldest. They are computed side by side in vector registers, each pair's two products sharing
// their multiplications; each filter's arithmetic is that of a filter of its own.
class MirroredCorrelators {
  public:
    MirroredCorrelators(double hz, double otherHz, double rate, int length);

    struct Powers {
        double up, down, otherUp, otherDown;  // at +hz, −hz, +otherHz, −otherHz
    };
    // The powers in the window, on the scale of the tone's amplitude: a tone of amplitude A
    // (A/2 once mixed down, as a real tone is) filling the window gives A².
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
