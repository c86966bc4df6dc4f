/*
 * Averages successive spectra of the input and looks in the average for the strongest pair of
 * tones at a standard shift. look() feeds the average and heard() searches it, giving nothing
 * until eight looks are in.
 */
#include "tu/band_scan.h"

#include <algorithm>
#include <cmath>

#include "tu/tone_finder.h"
#include "tu/tu_settings.h"

namespace tu {

namespace {

constexpr int looksAveraged = 8;  // the average's weight of a look: 1/8
constexpr double halfWidthHz = 25;

}  // namespace

// Both 0 Hz and topHz get a bin, hence the extra one. Members are initialised in declaration
// order, so levels_ must be declared ahead of average_.
BandScan::BandScan()
    : levels_(static_cast<std::size_t>(topHz / binHz) + 1), average_(levels_.size(), 0.0f) {}

void BandScan::look(const InputMonitor& monitor) {
    // Bin i centred on i·binHz, as the power spectrum counts them.
    monitor.spectrum(-binHz / 2, (static_cast<double>(levels_.size()) - 0.5) * binHz, levels_);
    // The first eight looks form a plain mean, with weights 1, 1/2, 1/3 and so on to 1/8; after
    // that older looks fade. Powers of 4 then 2 average 4, then 3.
    const float weight =
        looks_ < looksAveraged ? 1.0f / static_cast<float>(looks_ + 1) : 1.0f / looksAveraged;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        // Decibels become power before averaging: -20 dB is 0.01.
        const float power = std::pow(10.0f, levels_[i] / 10);
        average_[i] += weight * (power - average_[i]);
    }
    ++looks_;
}

std::optional<BandScan::Pair> BandScan::heard() const {
    if (looks_ < looksAveraged) return std::nullopt;
    const PowerSpectrum spectrum(average_, binHz);
    const double noise = spectrum.medianBand(lowestMarkHz, topHz, 2 * halfWidthHz);
    std::optional<Pair> best;
    double bestScore = 0;
    for (const double shift : standardShiftsHz) {
        PairSearch search;
        search.lowestHz = lowestMarkHz;
        // Keeps the upper tone's whole band below topHz: a 170 Hz shift limits the lower tone to
        // topHz - 195.
        search.highestHz = std::min(highestMarkHz, topHz - shift - halfWidthHz);
        search.shiftHz = shift;
        search.halfWidthHz = halfWidthHz;
        search.stepHz = 5;
        search.noisePerBand = noise;
        search.bothTones = true;
        const PairFound found = findStrongestPair(spectrum, search);
        const auto stands = [&](double hz) {
            return spectrum.band(hz - halfWidthHz, hz + halfWidthHz) > toneOverNoise * noise;
        };
        // Each tone must stand above the noise by itself, so one strong tone cannot pass as a
        // pair. On equal scores the earlier shift stays.
        if (found.score > bestScore && stands(found.lowHz) && stands(found.lowHz + shift)) {
            bestScore = found.score;
            best = Pair{found.lowHz, shift};
        }
    }
    return best;
}

}  // namespace tu
