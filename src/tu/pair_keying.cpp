#include "tu/pair_keying.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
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
// The tones are measured on a grid this fine, far finer than a frame tells tones apart (62 Hz
// at 8 kHz, 375 Hz at 48), so that a pair the tracker moves by a hundredth of a hertz at an
// update is still measured on the frames already kept. (A grid of 0.25 Hz or more moves the
// verdict now and then where static crashes leave it on the edge.)
constexpr double gridHz = 0.1;

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Frames in the lanes of vector registers, so that the sums of several frames go on side by
// side: each lane adds its frame's products in the same order as one frame alone would.
using Double2 = double __attribute__((vector_size(16)));

// The power at the pair's two tones of each frame that begins at one of `starts`. A frame's
// power does not depend on the phase it starts at: every frame is turned by the same tables,
// built once.
void framePowers(const InputRing& input, std::span<const std::int64_t> starts,
                 const KeyedPair& pair, std::vector<double>& low, std::vector<double>& high) {
    low.resize(starts.size());
    high.resize(starts.size());
    if (starts.empty()) return;
    const double w = 2 * std::numbers::pi / pair.rate;
    struct Turns {
        std::array<Double2, frameSamples> re, im;  // each part in both lanes
    };
    const auto turns = [](double step) {
        Turns t;
        const std::complex<double> by = std::polar(1.0, step);
        std::complex<double> turn{1, 0};
        for (std::size_t i = 0; i < frameSamples; ++i) {
            t.re[i] = Double2{turn.real(), turn.real()};
            t.im[i] = Double2{turn.imag(), turn.imag()};
            turn *= by;
        }
        return t;
    };
    const Turns lowTurns = turns(-w * pair.lowHz);
    const Turns highTurns = turns(-w * (pair.lowHz + pair.shiftHz));
    // A frame is read where the ring holds it; the one that wraps, from a copy.
    std::array<float, frameSamples> wrapped{};
    const std::array<float, frameSamples> none{};
    const auto frameAt = [&](std::size_t f) -> const float* {
        if (f >= starts.size()) return none.data();
        const auto [older, newer] = input.runs(starts[f], starts[f] + frameSamples);
        if (newer.empty()) return older.data();
        std::copy(older.begin(), older.end(), wrapped.begin());
        std::copy(newer.begin(), newer.end(), wrapped.begin() + older.size());
        return wrapped.data();
    };
    for (std::size_t f = 0; f < starts.size(); f += 4) {
        const std::array<const float*, 4> frame{frameAt(f), frameAt(f + 1), frameAt(f + 2),
                                                frameAt(f + 3)};
        // Frames 0 and 1 in one register, 2 and 3 in another.
        Double2 lowRe[2]{}, lowIm[2]{}, highRe[2]{}, highIm[2]{};
        for (std::size_t i = 0; i < frameSamples; ++i) {
            const Double2 x[2] = {{frame[0][i], frame[1][i]}, {frame[2][i], frame[3][i]}};
            for (int h = 0; h < 2; ++h) {
                lowRe[h] += x[h] * lowTurns.re[i];
                lowIm[h] += x[h] * lowTurns.im[i];
                highRe[h] += x[h] * highTurns.re[i];
                highIm[h] += x[h] * highTurns.im[i];
            }
        }
        for (std::size_t k = 0; k < 4 && f + k < starts.size(); ++k) {
            const std::size_t h = k / 2, lane = k % 2;
            low[f + k] = std::norm(std::complex<double>(lowRe[h][lane], lowIm[h][lane]));
            high[f + k] = std::norm(std::complex<double>(highRe[h][lane], highIm[h][lane]));
        }
    }
}

// The verdict from the frames' powers at the two tones over [from, to).
bool keyedFrom(const std::vector<double>& low, const std::vector<double>& high, std::int64_t from,
               std::int64_t to, const KeyedPair& pair, bool loneMark) {
    const auto frames = static_cast<std::int64_t>(low.size());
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

}  // namespace

bool pairKeys(const InputRing& input, std::int64_t from, std::int64_t to, const KeyedPair& pair,
              bool loneMark) {
    return PairKeying(input).keys(from, to, pair, loneMark);
}

bool PairKeying::keys(std::int64_t from, std::int64_t to, const KeyedPair& asked, bool loneMark) {
    KeyedPair pair = asked;
    pair.lowHz = std::round(asked.lowHz / gridHz) * gridHz;
    from = std::max(from, input_.begin());
    to = std::min(to, input_.end());
    const auto frameLength = static_cast<std::int64_t>(frameSamples);
    const std::int64_t frames = std::max<std::int64_t>(0, to - from) / frameLength;
    const bool samePair = pair.lowHz == lowHz_ && pair.shiftHz == shiftHz_ && pair.rate == rate_;
    // The frame beginning at `start` among those kept, or -1.
    const auto keptAt = [&](std::int64_t start) -> std::int64_t {
        if (!samePair || start < firstFrame_ || (start - firstFrame_) % frameLength != 0) return -1;
        const std::int64_t k = (start - firstFrame_) / frameLength;
        return k < static_cast<std::int64_t>(low_.size()) ? k : -1;
    };
    missing_.clear();
    for (std::int64_t f = 0; f < frames; ++f) {
        if (keptAt(from + f * frameLength) < 0) missing_.push_back(from + f * frameLength);
    }
    framePowers(input_, missing_, pair, lowFresh_, highFresh_);
    std::vector<double> low(static_cast<std::size_t>(frames)), high(low.size());
    for (std::size_t f = 0, fresh = 0; f < low.size(); ++f) {
        const std::int64_t k = keptAt(from + static_cast<std::int64_t>(f) * frameLength);
        if (k >= 0) {
            low[f] = low_[static_cast<std::size_t>(k)];
            high[f] = high_[static_cast<std::size_t>(k)];
        } else {
            low[f] = lowFresh_[fresh];
            high[f] = highFresh_[fresh++];
        }
    }
    const bool keyed = keyedFrom(low, high, from, to, pair, loneMark);
    lowHz_ = pair.lowHz;
    shiftHz_ = pair.shiftHz;
    rate_ = pair.rate;
    firstFrame_ = from;
    low_ = std::move(low);
    high_ = std::move(high);
    return keyed;
}

}  // namespace tu
