/*
 * Synthesises speech-like audio syllable by syllable: a pulse or noise source is shaped by an
 * envelope, passed through three resonators in series and stripped of its lowest frequencies.
 * Filter state and pitch phase carry on from one syllable to the next, and pauses are stretches of
 * the zeroed buffer that are skipped over. The level is set at the end, once the whole signal can
 * be measured. One seeded generator feeds every draw, so adding or moving a draw changes all that
 * follows.
 */
#include "voice_like.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace channel {

namespace {

// The first three formants of a few vowels, Hz.
constexpr std::array<std::array<double, 3>, 8> vowels{{
    {730, 1090, 2440},  // a
    {270, 2290, 3010},  // i
    {300, 870, 2240},   // u
    {530, 1840, 2480},  // e
    {570, 840, 2410},   // o
    {660, 1720, 2410},  // ae
    {490, 1350, 1690},  // er
    {440, 1020, 2240},  // uh
}};
constexpr std::array<double, 3> bandwidthsHz{90, 110, 170};

// A two-pole resonator of unit gain at 0 Hz, retuned as its formant moves.
class Resonator {
  public:
    float push(float x) {
        const double y = a_ * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return static_cast<float>(y);
    }
    // The bandwidth sets the pole radius r, below 1 for any positive bandwidth, so the ringing
    // dies away. Setting a_ to 1 - b_ - c_ makes a constant input come out unchanged. The past
    // outputs are kept, so retuning does not restart the filter.
    void tune(double hz, double bandwidthHz, int rate) {
        const double r = std::exp(-std::numbers::pi * bandwidthHz / rate);
        c_ = -r * r;
        b_ = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
        a_ = 1 - b_ - c_;
    }

  private:
    double a_ = 1, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace

std::vector<float> voiceLike(std::size_t samples, int rate, double power, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::normal_distribution<double> gauss(0, 1);
    std::vector<float> out(samples, 0.0f);
    std::array<Resonator, 3> formants;
    std::array<double, 3> from = vowels[0], to = vowels[0];
    const double speakerPitch = uniform(95, 180);
    double pitchPhase = 0, highPass = 0, sinceWordEnd = 0;
    std::size_t i = 0;
    while (i < samples) {
        // A syllable: perhaps a consonant's hiss, then a vowel the formants glide into.
        const auto length = static_cast<std::size_t>(uniform(0.12, 0.3) * rate);
        const double hissShare = uniform(0, 1) < 0.5 ? uniform(0.1, 0.3) : 0;
        from = to;
        to = vowels[static_cast<std::size_t>(random() % vowels.size())];
        const double loudness = uniform(0.5, 1);
        const double intonation = uniform(-0.15, 0.15);
        for (std::size_t k = 0; k < length && i < samples; ++k, ++i) {
            const double x = static_cast<double>(k) / static_cast<double>(length);
            // Retuning every 32 samples saves an exp and a cos per sample; k = 0 is included, so a
            // syllable starts tuned. The glide ends at 40% of the syllable: from 730 to 270 Hz, it
            // is at 500 Hz when x is 0.2.
            if (k % 32 == 0) {
                const double glide = std::min(1.0, x / 0.4);
                for (std::size_t f = 0; f < 3; ++f)
                    formants[f].tune(from[f] + (to[f] - from[f]) * glide, bandwidthsHz[f], rate);
            }
            double source;
            if (x < hissShare) {
                source = 0.3 * gauss(random);
            } else {
                const double t = static_cast<double>(i) / rate;
                // The intonation term runs from plus to minus across the syllable: 0.1 on a 120 Hz
                // voice goes from 132 to 108 Hz, before the slow 5% wobble.
                const double pitch =
                    speakerPitch * (1 + intonation * (1 - 2 * x) +
                                    0.05 * std::sin(2 * std::numbers::pi * 0.7 * t));
                pitchPhase += pitch / rate;
                source = 0;
                // One pulse per whole cycle; subtracting 1 rather than clearing keeps the
                // fraction, so rounding to samples does not shift the average pitch.
                if (pitchPhase >= 1) {
                    pitchPhase -= 1;
                    source = 1;
                }
                source += 0.02 * gauss(random);  // breath
            }
            // Zero at both ends of the syllable, so the source starts and stops without a click.
            const double envelope = loudness * std::sin(std::numbers::pi * x);
            float y = static_cast<float>(source * envelope);
            for (Resonator& f : formants)
                y = f.push(y);
            // The SSB filter's low edge, about 250 Hz.
            highPass += (y - highPass) * (2 * std::numbers::pi * 250 / rate);
            out[i] = static_cast<float>(y - highPass);
        }
        // Between words, and now and then a breath between phrases.
        sinceWordEnd += static_cast<double>(length) / rate;
        double pause = 0;
        if (uniform(0, 1) < 0.35) pause = uniform(0.03, 0.25);
        // The limit is drawn afresh after each syllable, so a phrase holds at least 2 s of
        // syllables; its longer pause replaces a short one.
        if (sinceWordEnd > uniform(2, 5)) {
            pause = uniform(0.4, 1.2);
            sinceWordEnd = 0;
        }
        i += static_cast<std::size_t>(pause * rate);
    }
    double mean = 0;
    for (const float s : out)
        mean += double{s} * s;
    // Silence counts in the mean, so the syllables themselves lie above the requested power. The
    // max avoids dividing by zero when no samples are asked for.
    mean /= static_cast<double>(std::max<std::size_t>(1, samples));
    const double gain = mean > 0 ? std::sqrt(power / mean) : 0;
    for (float& s : out)
        s = static_cast<float>(s * gain);
    return out;
}

}  // namespace channel
