#include "tu/frequency_tracker.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <liquid/liquid.h>

namespace tu {

namespace {
constexpr unsigned fftSize = 1024;
constexpr int updateEvery = 1000;         // samples
constexpr float averaging = 0.15f;        // weight of each update's spectrum in the running average
constexpr double presentOverNoise = 3.0;  // a pair's score this far above noise is a signal
constexpr double jumpWhenBetterBy = 2.0;
constexpr int jumpAfterUpdates = 3;
constexpr double followGain = 0.25;  // of the way to a new estimate nearby, each update
}  // namespace

FrequencyTracker::FrequencyTracker(const TrackerSettings& settings)
    : settings_(settings),
      periodogram_(spgramf_create(fftSize, LIQUID_WINDOW_HANN, fftSize, fftSize / 2)),
      psd_(fftSize),
      average_(fftSize / 2),
      lowHz_(settings.lowHz),
      locked_(!settings.searchAll) {}

FrequencyTracker::~FrequencyTracker() {
    spgramf_destroy(periodogram_);
}

void FrequencyTracker::push(float sample) {
    spgramf_push(periodogram_, sample);
    if (++sinceUpdate_ == updateEvery) {
        sinceUpdate_ = 0;
        update();
    }
}

void FrequencyTracker::update() {
    if (spgramf_get_num_transforms(periodogram_) == 0) return;
    spgramf_get_psd_mag(periodogram_, psd_.data());
    spgramf_clear(periodogram_);
    // The periodogram is centred on 0 Hz; the positive half starts in the middle.
    for (std::size_t i = 0; i < average_.size(); ++i) {
        const float fresh = psd_[fftSize / 2 + i];
        average_[i] = averaged_ ? average_[i] + averaging * (fresh - average_[i]) : fresh;
    }
    averaged_ = true;
    const PowerSpectrum spectrum(average_, static_cast<double>(settings_.rate) / fftSize);
    PairSearch search;
    search.shiftHz = settings_.shiftHz;
    search.halfWidthHz = settings_.halfWidthHz;
    search.markIsLow = settings_.markIsLow;
    const double width = 2 * search.halfWidthHz;
    search.noisePerBand = spectrum.medianBand(200, std::min(3800.0, spectrum.topHz() - 100), width);
    // Noise alone gives each band that power: a pair must stand well above it.
    const double present = presentOverNoise * 4 * search.noisePerBand;

    // Nearby: within the range of the set pair, or close to the pair followed in a whole search.
    const double centre = settings_.searchAll ? lowHz_ : settings_.lowHz;
    const double reach = settings_.searchAll ? search.halfWidthHz : settings_.rangeHz;
    search.lowestHz = centre - reach;
    search.highestHz = centre + reach;
    const PairFound near = findStrongestPair(spectrum, search);

    if (settings_.searchAll) {
        search.lowestHz = settings_.lowestHz;
        search.highestHz = settings_.highestHz;
        const PairFound anywhere = findStrongestPair(spectrum, search);
        const bool elsewhere = std::abs(anywhere.lowHz - lowHz_) > width;
        if (!locked_ || !elsewhere) {
            betterElsewhere_ = 0;
        } else if (anywhere.score > jumpWhenBetterBy * near.score) {
            ++betterElsewhere_;
        } else {
            betterElsewhere_ = 0;
        }
        if (anywhere.score > present && (!locked_ || betterElsewhere_ >= jumpAfterUpdates)) {
            lowHz_ = anywhere.lowHz;
            locked_ = true;
            betterElsewhere_ = 0;
            return;
        }
    }
    if (!locked_ || near.score < present) return;
    const double step = near.lowHz - lowHz_;
    lowHz_ += std::abs(step) > search.halfWidthHz ? step : followGain * step;
}

}  // namespace tu
