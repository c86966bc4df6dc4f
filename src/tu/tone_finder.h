#pragma once
#include <span>
#include <utility>
#include <vector>

namespace tu {

struct PairSearch {
    double lowestHz = 300;  // the lower tone's range
    double highestHz = 3000;
    double shiftHz = 170;     // the upper tone is this far above the lower
    double halfWidthHz = 25;  // each tone's power is taken over ± this
    double stepHz = 4;        // of the search; the peak is then placed between the steps
    double noisePerBand = 0;  // taken off each band's power: what noise alone puts there
    bool markIsLow = true;    // which of the two is the mark (a lone tone is taken for it)
    // Only pairs whose two tones are both there count: a keyed signal, not a lone carrier.
    bool bothTones = false;
    double weakestShare = 0.1;  // of the stronger tone's power that the weaker must hold

    bool operator==(const PairSearch&) const = default;
};

struct PairFound {
    double lowHz = 0;  // the lower tone of the strongest pair
    // (√Plow + √Phigh)² over the noise, so that a pair beats a single tone, and a little of the
    // mark's power, so that a lone tone (a station idling on mark) is taken for the mark; with
    // both tones asked for, 4·√(Plow·Phigh), which a lone tone leaves at 0.
    double score = 0;
};

// A power spectrum over 0 Hz to half the sample rate, bin by bin, that gives the power in any
// band (fractions of a bin included) in constant time.
class PowerSpectrum {
  public:
    PowerSpectrum() = default;
    // bins[i] is the power at i·binHz.
    PowerSpectrum(std::span<const float> bins, double binHz);

    double band(double lowHz, double highHz) const;
    double binHz() const { return binHz_; }
    double topHz() const { return binHz_ * static_cast<double>(cumulative_.size() - 1); }
    double at(double hz) const;  // the power of the bin nearest hz
    // The centre of the power between the two frequencies, less `floorPerBin` in every bin.
    // Gives the middle of the band when nothing stands above the floor.
    double centroid(double lowHz, double highHz, double floorPerBin) const;
    // The median power of a band of `widthHz` between the two frequencies: the noise floor.
    double medianBand(double lowHz, double highHz, double widthHz) const;

    // findStrongestPair's answers in this spectrum, for a search asked again.
    const PairFound* found(const PairSearch& search) const;
    void remember(const PairSearch& search, const PairFound& found) const;

  private:
    double cumulativeAt(double hz) const;  // power from 0 Hz (the middle of bin 0) up to hz

    std::vector<float> bins_;
    std::vector<double> cumulative_;
    double binHz_ = 1;
    double perHz_ = 1;  // bins a hertz: multiplied, which is far quicker than dividing
    mutable std::vector<std::pair<PairSearch, PairFound>> found_;
};

// The strongest pair of tones `shiftHz` apart in the range.
PairFound findStrongestPair(const PowerSpectrum& spectrum, const PairSearch& search);

// How plainly the pair whose lower tone is at `lowHz` stands alone: the power of its two tones'
// peaks over twice the level of the band between and beside them (the lower third of its
// bins, so that a carrier or a neighbour's tone there does not count, or a hundredth of its
// strongest bin in a clean recording). An FSK signal keys
// between two narrow tones and leaves that band to noise; voice spreads its harmonics over it,
// and noise alone gives about 1; digital silence, a great deal.
double pairStandsAlone(const PowerSpectrum& spectrum, double lowHz, double shiftHz);

// The score of the pair whose lower tone is at `lowHz`.
double pairScore(const PowerSpectrum& spectrum, double lowHz, const PairSearch& search);

}  // namespace tu
