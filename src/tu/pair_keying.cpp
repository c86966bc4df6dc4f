#include "tu/pair_keying.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tu {

namespace {
// How the two tones must key: their powers correlated less than this, or one a steady tone
// (varying less than this share) with the other under a share of it.
constexpr double keyingCorrelation = -0.2;
// Where a lone tone does not count, a whole second must show the tones alternating plainly:
// over a second, a mark idling beside noise gives down to about -0.3, a keyed signal -0.6 at
// -5 dB.
constexpr double plainKeyingCorrelation = -0.4;
constexpr double steadySpread = 0.5;
constexpr double loneOtherShare = 0.1;
constexpr std::size_t frameSamples = 128;  // shorter than a bit at 45 baud
constexpr std::int64_t fewestFrames = 8;

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}
}  // namespace

bool pairKeys(const InputRing& input, std::int64_t from, std::int64_t to, const KeyedPair& pair,
              bool loneMark) {
    from = std::max(from, input.begin());
    to = std::min(to, input.end());
    const std::int64_t frames =
        std::max<std::int64_t>(0, to - from) / static_cast<std::int64_t>(frameSamples);
    // The span in one run, so that the sums below read it straight.
    const auto [older, newer] = input.runs(from, to);
    std::vector<float> samples(older.begin(), older.end());
    samples.insert(samples.end(), newer.begin(), newer.end());
    std::vector<double> low(static_cast<std::size_t>(frames)), high(low.size());
    // Each frame's power does not depend on the phase it starts at: every frame is turned by
    // the same tables, built once.
    const double w = 2 * std::numbers::pi / pair.rate;
    const auto turns = [](double step) {
        std::array<std::complex<double>, frameSamples> t;
        const std::complex<double> by = std::polar(1.0, step);
        std::complex<double> turn{1, 0};
        for (auto& each : t) {
            each = turn;
            turn *= by;
        }
        return t;
    };
    const auto lowTurns = turns(-w * pair.lowHz);
    const auto highTurns = turns(-w * (pair.lowHz + pair.shiftHz));
    for (std::size_t f = 0; f < low.size(); ++f) {
        std::complex<double> a, b;
        const float* const frame = samples.data() + f * frameSamples;
        for (std::size_t i = 0; i < frameSamples; ++i) {
            const double x = frame[i];
            a += x * lowTurns[i];
            b += x * highTurns[i];
        }
        low[f] = std::norm(a);
        high[f] = std::norm(b);
    }
    if (frames < fewestFrames) return false;
    const double ml = mean(low), mh = mean(high);
    double vl = 0, vh = 0, c = 0;
    for (std::size_t f = 0; f < low.size(); ++f) {
        vl += (low[f] - ml) * (low[f] - ml);
        vh += (high[f] - mh) * (high[f] - mh);
        c += (low[f] - ml) * (high[f] - mh);
    }
    const bool bothVary = vl > 0 && vh > 0;
    if (!loneMark) {
        return to - from >= pair.rate && bothVary &&
               c < plainKeyingCorrelation * std::sqrt(vl * vh);
    }
    if (bothVary && c < keyingCorrelation * std::sqrt(vl * vh)) return true;
    // A steady lone tone, taken for a mark idling: only where the pair has its mark, as a lone
    // tone is not the space of a pair beside it.
    const double tone = pair.markIsLow ? ml : mh, other = pair.markIsLow ? mh : ml;
    const double spread = std::sqrt((pair.markIsLow ? vl : vh) / static_cast<double>(frames));
    return tone > 0 && other < loneOtherShare * tone && spread < steadySpread * tone;
}

}  // namespace tu
