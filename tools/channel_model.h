#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace channel {

struct ChannelSettings {
    std::optional<double> snrDb;  // white Gaussian noise, the SNR measured in 3 kHz
    double offsetHz = 0;          // every frequency moved by this much
    bool fading = false;          // two paths of equal mean power, Rayleigh-faded
    double delaySeconds = 0.001;  // of the second path
    double dopplerHz = 1.0;       // spread (twice the Gaussian Doppler spectrum's sigma)
    std::uint32_t seed = 1;
};

// An HF channel: frequency offset, two-path selective fading, then noise. The noise is set
// against the signal's mean power before fading.
std::vector<float> passThroughChannel(const std::vector<float>& signal, int rate,
                                      const ChannelSettings& settings);

// Scales audio down, when its peaks would not fit the range of a file, to a level at which
// they do (an RMS of a fifth of full scale), as a receiver's gain control would.
void fitToFullScale(std::vector<float>& audio);

// White Gaussian noise alone, of the given mean power.
std::vector<float> whiteNoise(std::size_t samples, double power, std::uint32_t seed);

}  // namespace channel
