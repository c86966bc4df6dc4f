/*
 * Prepares the rotors that pushPower multiplies its input by, and every 1024 samples restores
 * their unit magnitude, which repeated float multiplication lets drift.
 */
#include "tu/mirrored_correlators.h"

#include <numbers>

namespace tu {

// A tone mixed down to A/2 sums to length · A/2 over the window; squared and times 4 / length²,
// that is A².
MirroredCorrelators::MirroredCorrelators(double hz, double otherHz, double rate, int length)
    : window_(static_cast<std::size_t>(length)),
      scale_(4.0 / (static_cast<double>(length) * length)) {
    const auto step = [rate](double f) {
        return std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * f / rate));
    };
    const std::complex<float> a = step(hz), b = step(otherHz);
    stepRe_ = Float4{a.real(), a.real(), b.real(), b.real()};
    stepSignedIm_ = Float4{a.imag(), -a.imag(), b.imag(), -b.imag()};
    // pushPower subtracts each slot before first filling it, so all start at zero.
    for (Products& p : window_)
        p = {Float4{0, 0, 0, 0}, Float4{0, 0, 0, 0}};
}

void MirroredCorrelators::normaliseRotors() {
    // Each rotor as a complex number on its own: divided by its magnitude.
    for (const int lane : {0, 2}) {
        const std::complex<float> rotor =
            std::complex<float>(rotorRe_[lane], rotorSignedIm_[lane]) /
            std::abs(std::complex<float>(rotorRe_[lane], rotorSignedIm_[lane]));
        // The mirrored lane is the conjugate: same real part, negated imaginary.
        rotorRe_[lane] = rotorRe_[lane + 1] = rotor.real();
        rotorSignedIm_[lane] = rotor.imag();
        rotorSignedIm_[lane + 1] = -rotor.imag();
    }
    sinceNormalised_ = 0;
}

}  // namespace tu
