#pragma once
#include <complex>

namespace tu {

// Products without the checks for infinities that std::complex makes: the modem's values are
// always finite, and these run for every sample.
inline std::complex<float> times(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline std::complex<float> times(float a, std::complex<float> b) {
    return {a * b.real(), a * b.imag()};
}

}  // namespace tu
