/*
 * Sets up the sliding tone correlators and renormalises their rotors; the work for each sample is
 * inline in the header.
 */
#include "tu/tone_correlator.h"

#include <numbers>

namespace tu {

ToneCorrelator::ToneCorrelator(double hz, int rate, int length)
    : hz_(hz), rate_(rate), window_(static_cast<std::size_t>(length)), scale_(2.0 / length) {
    setFrequency(hz);
}

void ToneCorrelator::setFrequency(double hz) {
    hz_ = hz;
    // Only the step changes: the rotor turns on from its present phase, so the tone moves without
    // a phase jump.
    step_ = std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * hz / rate_));
}

// Rounding in the repeated float products lets the rotor's length drift from 1, which would scale
// every later product; pushPower calls this every 1024 samples.
void ToneCorrelator::normaliseRotor() {
    rotor_ /= std::abs(rotor_);
    sinceNormalised_ = 0;
}

MirroredCorrelators::MirroredCorrelators(double hz, double rate, int length)
    : step_(std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * hz / rate))),
      window_(static_cast<std::size_t>(length)),
      scale_(4.0 / (static_cast<double>(length) * length)) {}

void MirroredCorrelators::normaliseRotor() {
    rotor_ /= std::abs(rotor_);
    sinceNormalised_ = 0;
}

}  // namespace tu
