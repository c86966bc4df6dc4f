#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace channel {

// A steady carrier, its power against the signal's.
struct Carrier {
    double hz = 2210;
    double levelDb = 0;
};

// One tone of the pair held down by a selective fade that does not move: everything within
// 0.45 of a shift of `hz` lowered by `db`.
struct ToneFade {
    double hz = 2295;
    double db = 20;
    double shiftHz = 170;
};

// The delay and Doppler spread of the two-path (Watterson) channels of ITU-R F.1487 and CCIR
// Rec. 520: good 0.5 ms / 0.1 Hz, moderate 1 ms / 0.5 Hz, poor 2 ms / 1 Hz, flutter
// 0.5 ms / 10 Hz.
struct FadingProfile {
    const char* name;
    double delaySeconds;
    double dopplerHz;
};
inline constexpr FadingProfile fadingProfiles[] = {
    {"good", 0.0005, 0.1},
    {"moderate", 0.001, 0.5},
    {"poor", 0.002, 1.0},
    {"flutter", 0.0005, 10.0},
};
// The profile of that name; nothing for a name that is none.
std::optional<FadingProfile> fadingProfile(std::string_view name);

// Static crashes: bursts of white noise, each `seconds` long and `levelDb` above the signal (both
// measured in 3 kHz, as the SNR is), one at each time of `at` and a train at random times
// (a Poisson process) of `perSecond`. Nothing clips them.
struct Crashes {
    double perSecond = 0;
    double seconds = 0.005;
    double levelDb = 30;
    std::vector<double> at;
};

// QSB: the signal's level swings between its peak and `depthDb` below it, a raised cosine in
// decibels at `hz`, starting at the peak. The noise is set against the peak.
struct Qsb {
    double depthDb = 20;
    double hz = 0.1;
};

// A receiver's AGC ahead of the terminal unit: its gain holds the power of what it hears (the
// signal, the noise and the crashes of the whole band) at one level, falling within
// `attackSeconds` when that grows and rising over `releaseSeconds` when it falls.
struct Agc {
    double attackSeconds = 0.002;
    double releaseSeconds = 0.2;
};

struct ChannelSettings {
    std::optional<double> snrDb;  // white Gaussian noise, the SNR measured in 3 kHz
    double offsetHz = 0;          // every frequency moved by this much
    // And by this much more each second from the start: a sender whose rig drifts as it warms.
    double driftHzPerSecond = 0;
    bool fading = false;               // two paths of equal mean power, Rayleigh-faded
    double delaySeconds = 0.001;       // of the second path
    double dopplerHz = 1.0;            // spread (twice the Gaussian Doppler spectrum's sigma)
    std::optional<ToneFade> toneFade;  // before the fading
    std::optional<Qsb> qsb;            // after the fading
    std::vector<Carrier> carriers;     // after the fading and the offset
    std::optional<Crashes> crashes;    // with the noise
    std::optional<Agc> agc;            // last, on everything heard
    std::uint32_t seed = 1;
    // What the SNR, carriers and crashes are set against in place of the input's keyed power.
    std::optional<double> referencePower;
};

// An HF channel: a tone held down, frequency offset and drift, two-path selective fading, QSB,
// carriers, then noise and crashes, and a receiver's AGC. Carriers and noise are set against the
// signal's mean power while it is keyed (its samples that are not silent), before fading.
std::vector<float> passThroughChannel(const std::vector<float>& signal, int rate,
                                      const ChannelSettings& settings);

// Adds `other` (cut or padded with silence to the length of `audio`) at levelDb against
// `referencePower`.
void mixIn(std::vector<float>& audio, const std::vector<float>& other, double levelDb,
           double referencePower);

// The mean power of the samples that are not silent.
double keyedPower(const std::vector<float>& audio);

// Scales audio down, when its peaks would not fit the range of a file, to a level at which
// they do (an RMS of a fifth of full scale), as a receiver's gain control would.
void fitToFullScale(std::vector<float>& audio);

// Scales audio whose peaks would not fit the range of a float file by its peak, so that nothing
// clips (a crash far above the signal stays whole).
void fitPeaksToFullScale(std::vector<float>& audio);

// White Gaussian noise alone, of the given mean power.
std::vector<float> whiteNoise(std::size_t samples, double power, std::uint32_t seed);

}  // namespace channel
