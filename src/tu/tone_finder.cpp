#include "tu/tone_finder.h"

#include <algorithm>
#include <cmath>

namespace tu {

PowerSpectrum::PowerSpectrum(std::span<const float> bins, double binHz)
    : bins_(bins.begin(), bins.end()),
      cumulative_(bins.size() + 1),
      binHz_(binHz),
      perHz_(1 / binHz) {
    double sum = 0;
    cumulative_[0] = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        sum += bins[i];
        cumulative_[i + 1] = sum;
    }
}

double PowerSpectrum::cumulativeAt(double hz) const {
    // Bin i covers (i − ½, i + ½)·binHz; interpolate linearly inside a bin.
    const double position =
        std::clamp(hz * perHz_ + 0.5, 0.0, static_cast<double>(cumulative_.size() - 1));
    const auto whole = static_cast<std::size_t>(position);
    if (whole + 1 >= cumulative_.size()) return cumulative_.back();
    const double fraction = position - static_cast<double>(whole);
    return cumulative_[whole] + fraction * (cumulative_[whole + 1] - cumulative_[whole]);
}

double PowerSpectrum::at(double hz) const {
    const auto i = static_cast<std::size_t>(
        std::clamp(std::lround(hz / binHz_), 0L, static_cast<long>(bins_.size()) - 1));
    return bins_[i];
}

double PowerSpectrum::band(double lowHz, double highHz) const {
    return std::max(0.0, cumulativeAt(highHz) - cumulativeAt(lowHz));
}

double PowerSpectrum::centroid(double lowHz, double highHz, double floorPerBin) const {
    double weight = 0, moment = 0;
    const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(lowHz / binHz_)));
    for (std::size_t i = first; i < bins_.size() && static_cast<double>(i) * binHz_ <= highHz;
         ++i) {
        const double power = std::max(0.0, bins_[i] - floorPerBin);
        weight += power;
        moment += power * static_cast<double>(i) * binHz_;
    }
    return weight > 0 ? moment / weight : (lowHz + highHz) / 2;
}

double PowerSpectrum::medianBand(double lowHz, double highHz, double widthHz) const {
    std::vector<double> bands;
    for (double f = lowHz; f + widthHz <= highHz; f += widthHz)
        bands.push_back(band(f, f + widthHz));
    if (bands.empty()) return band(lowHz, lowHz + widthHz);
    auto middle = bands.begin() + static_cast<std::ptrdiff_t>(bands.size() / 2);
    std::nth_element(bands.begin(), middle, bands.end());
    return *middle;
}

double pairStandsAlone(const PowerSpectrum& spectrum, double lowHz, double shiftHz) {
    // Each tone's own band (a windowed tone and its keying spread over about ±2 bins), and the
    // band around the pair that a tone's peak is compared with.
    constexpr double toneHz = 40, besideHz = 110;
    const double step = spectrum.binHz();
    const double highHz = lowHz + shiftHz;
    const auto peak = [&](double hz) {
        return std::max({spectrum.at(hz - step), spectrum.at(hz), spectrum.at(hz + step)});
    };
    std::vector<double> around;
    for (double hz = std::ceil((lowHz - besideHz) / step) * step; hz <= highHz + besideHz;
         hz += step) {
        if (std::abs(hz - lowHz) >= toneHz && std::abs(hz - highHz) >= toneHz)
            around.push_back(spectrum.at(hz));
    }
    if (around.empty()) return 0;
    const auto third = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 3);
    std::nth_element(around.begin(), third, around.end());
    // Where there is next to no noise (a clean recording), the pair's own keying and tones
    // beside it set the level.
    const double level = std::max(*third, 0.01 * *std::max_element(around.begin(), around.end()));
    const double tones = peak(lowHz) + peak(highHz);
    // Digital silence says nothing against a signal that starts out of it.
    return level > 0 ? tones / (2 * level) : 1e9;
}

double pairScore(const PowerSpectrum& spectrum, double lowHz, const PairSearch& search) {
    constexpr double markPreference = 0.5;
    const double w = search.halfWidthHz;
    const auto power = [&](double hz) {
        return std::max(0.0, spectrum.band(hz - w, hz + w) - search.noisePerBand);
    };
    const double low = power(lowHz);
    const double high = power(lowHz + search.shiftHz);
    if (search.bothTones) {
        // The weaker tone may be down (a selective fade), but not to nothing, and it must
        // stand above the noise on its own.
        const double weaker = std::min(low, high);
        if (weaker < search.weakestShare * std::max(low, high) || weaker < 2 * search.noisePerBand)
            return 0;
        return 4 * std::sqrt(low * high);
    }
    const double root = std::sqrt(low) + std::sqrt(high);
    const double mark = search.markIsLow ? low : high, space = search.markIsLow ? high : low;
    // A station idles on mark: a lone tone is taken for a mark, hardly ever for a space (a
    // mark faded well down still stands above the noise).
    const bool loneSpace = space > 10 * mark && mark < 0.5 * search.noisePerBand;
    return (loneSpace ? 0.1 : 1) * (root * root + markPreference * mark);
}

const PairFound* PowerSpectrum::found(const PairSearch& search) const {
    for (const auto& [asked, answer] : found_)
        if (asked == search) return &answer;
    return nullptr;
}

void PowerSpectrum::remember(const PairSearch& search, const PairFound& found) const {
    found_.emplace_back(search, found);
}

PairFound findStrongestPair(const PowerSpectrum& spectrum, const PairSearch& search) {
    if (const PairFound* known = spectrum.found(search)) return *known;
    PairFound best;
    best.lowHz = search.lowestHz;
    best.score = -1;
    for (double f = search.lowestHz; f <= search.highestHz + 1e-9; f += search.stepHz) {
        const double score = pairScore(spectrum, f, search);
        if (score > best.score) best = {f, score};
    }
    // The tones' own centres place the pair finely (a lone tone leaves the score flat while
    // it lies inside its band): each centre weighted by the power found there.
    const double w = search.halfWidthHz;
    const double floorPerBin = search.noisePerBand * spectrum.binHz() / (2 * w);
    const double lowPower =
        std::max(0.0, spectrum.band(best.lowHz - w, best.lowHz + w) - search.noisePerBand);
    const double highHz = best.lowHz + search.shiftHz;
    const double highPower =
        std::max(0.0, spectrum.band(highHz - w, highHz + w) - search.noisePerBand);
    if (lowPower + highPower > 0) {
        const double lowCentre = spectrum.centroid(best.lowHz - w, best.lowHz + w, floorPerBin);
        const double highCentre =
            spectrum.centroid(highHz - w, highHz + w, floorPerBin) - search.shiftHz;
        const double fine =
            (lowPower * lowCentre + highPower * highCentre) / (lowPower + highPower);
        best.lowHz = std::clamp(fine, search.lowestHz, search.highestHz);
    }
    spectrum.remember(search, best);
    return best;
}

}  // namespace tu
