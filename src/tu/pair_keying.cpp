#include "tu/pair_keying.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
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

// Frames in the lanes of vector registers, four side by side: each lane adds its frame's
// products in the same order as one frame alone would.
using Float4 = float __attribute__((vector_size(16)));
static_assert(frameSamples % 4 == 0);

Float4 load4(const float* from) {
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// Rows of a 4 × 4 block as its columns.
std::array<Float4, 4> transposed(const std::array<Float4, 4>& rows) {
    const Float4 low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const Float4 low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const Float4 high01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const Float4 high23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    return {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
            __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
            __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
            __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
}

// The power at the pair's two tones of each frame that begins at one of `starts`. A frame's
// power does not depend on the phase it starts at: every frame is turned by the same tables,
// built once. (In single precision: a frame's 128 products of samples that are themselves
// floats, far from the precision the verdict needs.)
void framePowers(const InputRing& input, std::span<const std::int64_t> starts,
                 const KeyedPair& pair, std::vector<double>& low, std::vector<double>& high) {
    low.resize(starts.size());
    high.resize(starts.size());
    if (starts.empty()) return;
    const double w = 2 * std::numbers::pi / pair.rate;
    struct Turns {
        std::array<Float4, frameSamples> re, im;  // each part in every lane
    };
    const auto turns = [](double step) {
        Turns t;
        const std::complex<double> by = std::polar(1.0, step);
        std::complex<double> turn{1, 0};
        for (std::size_t i = 0; i < frameSamples; ++i) {
            const auto re = static_cast<float>(turn.real()), im = static_cast<float>(turn.imag());
            t.re[i] = Float4{re, re, re, re};
            t.im[i] = Float4{im, im, im, im};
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
        Float4 lowRe{}, lowIm{}, highRe{}, highIm{};
        for (std::size_t i = 0; i < frameSamples; i += 4) {
            // Four samples of each frame, turned into each sample of the four frames.
            const auto x = transposed({load4(frame[0] + i), load4(frame[1] + i),
                                       load4(frame[2] + i), load4(frame[3] + i)});
            for (std::size_t j = 0; j < 4; ++j) {
                lowRe += x[j] * lowTurns.re[i + j];
                lowIm += x[j] * lowTurns.im[i + j];
                highRe += x[j] * highTurns.re[i + j];
                highIm += x[j] * highTurns.im[i + j];
            }
        }
        for (std::size_t k = 0; k < 4 && f + k < starts.size(); ++k) {
            low[f + k] = std::norm(std::complex<double>(lowRe[k], lowIm[k]));
            high[f + k] = std::norm(std::complex<double>(highRe[k], highIm[k]));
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
