#include "tu/tone_front_end.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "tu/complex_product.h"

namespace tu {

namespace {

constexpr int maxDecimation = 8;
// The input is taken in pieces no longer than this: the tracker catches up a piece at a time,
// and the filters follow its pair as of the piece's end.
constexpr int pieceSeconds = 1;

// Four floats in one vector register (a GCC and Clang extension), for the decimator's sums.
using Float4 = float __attribute__((vector_size(16)));
Float4 load4(const float* from) {
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
float total(Float4 v) {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// The decimating triangle's gain at a frequency, as a share of its gain at 0 Hz: sinc².
double triangleGain(double hz, double outputRate) {
    const double x = std::numbers::pi * hz / outputRate;
    return x == 0 ? 1 : std::pow(std::sin(x) / x, 2);
}

TrackerSettings trackerSettings(const FrontEndSettings& s) {
    TrackerSettings t;
    t.shiftHz = s.shiftHz;
    t.lowHz = s.reverse ? s.markHz - s.shiftHz : s.markHz;
    t.searchAll = s.autoMark;
    t.searchShifts = s.autoMark && s.autoShift;
    // The lower tone is the mark, or reversed the space below it.
    t.lowestHz = s.reverse ? lowestMarkHz - s.shiftHz : lowestMarkHz;
    t.highestHz = s.reverse ? highestMarkHz - s.shiftHz : highestMarkHz;
    t.lowestHz = std::max(t.lowestHz, lowestToneHz);
    t.rangeHz = s.afc ? s.afcRangeHz : 0;
    t.markIsLow = !s.reverse;
    t.rate = s.rate;
    return t;
}

}  // namespace

ToneFrontEnd::ToneFrontEnd(const FrontEndSettings& settings, const InputRing& input,
                           std::int64_t origin)
    : settings_(settings),
      input_(input),
      origin_(origin),
      tracker_(trackerSettings(settings), input, origin) {
    setBaud(45.0);
}

int ToneFrontEnd::delay() const {
    return 2 * decimation_;
}

void ToneFrontEnd::setBaud(double baud) {
    // The reference filters lie one and a half shifts either side of the middle: the output
    // rate must hold them, with room for offsets not yet followed; and a bit must stay long
    // enough in output samples for its timing to be found finely.
    // (a shift searched for may be the widest)
    const double widest = settings_.autoShift ? widestStandardShiftHz : settings_.shiftHz;
    const double span = 2 * (1.5 * widest + 200);
    const double most = std::min(settings_.rate / span, settings_.rate / (16 * baud));
    decimation_ = 1;
    while (2 * decimation_ <= std::min<double>(most, maxDecimation))
        decimation_ *= 2;
    blockSum_ = blockRamp_ = lastRamp_ = 0;
    inBlock_ = 0;
    // The samples entering the filters from now on: output sample k, given at the end of block
    // k (of `decimation` samples), is the triangle centred on the last sample of block k − 1.
    offset_ = pushed_ - 1;

    blanker_.setRate(outputRate());
    shadow_ = std::make_unique<NeighbourShadow>(outputRate());
    baud_ = baud;
    buildFilters(tracker_.shiftHz());
    tunedLowHz_ = -1;
    retune();
}

void ToneFrontEnd::buildFilters(double shift) {
    const int samples = static_cast<int>(std::lround(outputRate() / baud_));
    shiftHz_ = shift;
    filters_ = std::make_unique<MirroredCorrelators>(shift / 2, 1.5 * shift, outputRate(), samples);
    // The reference filters lie where the decimator has taken more off than at the tones: their
    // power is brought back to the tones' scale, so that noise alone shows the same in both.
    referenceGain_ = std::pow(
        triangleGain(shift / 2, outputRate()) / triangleGain(1.5 * shift, outputRate()), 2);
}

void ToneFrontEnd::retune() {
    const double lowHz = tracker_.lowHz();
    // A shift found: the filters start again on it.
    if (tracker_.shiftHz() != shiftHz_) {
        buildFilters(tracker_.shiftHz());
        tunedLowHz_ = -1;
    }
    if (lowHz == tunedLowHz_) return;
    const double middle = lowHz + shiftHz_ / 2;
    const double step = -2 * std::numbers::pi * middle / settings_.rate;
    const auto d = static_cast<std::size_t>(decimation_);
    turnsRe_.resize(d);
    turnsIm_.resize(d);
    rampedRe_.resize(d);
    rampedIm_.resize(d);
    for (std::size_t i = 0; i < d; ++i) {
        const std::complex<float> turn =
            std::polar(1.0f, static_cast<float>(step * static_cast<double>(i)));
        const auto ramp = static_cast<float>(i + 1);
        turnsRe_[i] = turn.real();
        turnsIm_[i] = turn.imag();
        rampedRe_[i] = ramp * turn.real();
        rampedIm_[i] = ramp * turn.imag();
    }
    mixerBlockStep_ = std::polar(1.0f, static_cast<float>(step * decimation_));
    tunedLowHz_ = lowHz;
}

void ToneFrontEnd::take(std::int64_t end, std::vector<ToneSample>& out) {
    const auto piece = static_cast<std::int64_t>(pieceSeconds * settings_.rate);
    end = std::min(end, input_.end()) - origin_;
    while (pushed_ < end) {
        const std::int64_t to = std::min(end, pushed_ + piece);
        // Without AFC the tracker only measures the pair (for the squelch); it does not move it.
        tracker_.catchUp(origin_ + to);
        const std::int64_t from = pushed_;
        pushed_ = to;
        filterHeld(from, to, out);
    }
}

std::int64_t ToneFrontEnd::earliestReplay() const {
    // Output sample k is given at the end of the block that begins at input offset + 1 + k·d.
    const std::int64_t first = input_.begin() - origin_ - (offset_ + 1);
    return first <= 0 ? 0 : (first + decimation_ - 1) / decimation_;
}

void ToneFrontEnd::replay(std::int64_t from, std::vector<ToneSample>& out) {
    from = std::max(from, earliestReplay());
    const std::int64_t input = offset_ + 1 + from * decimation_;
    if (input > pushed_) return;
    blockSum_ = blockRamp_ = lastRamp_ = 0;
    inBlock_ = 0;
    sinceRetune_ = 0;
    buildFilters(tracker_.shiftHz());
    tunedLowHz_ = -1;
    retune();
    tracker_.restateFrom(input);
    filterHeld(input, pushed_, out);
}

void ToneFrontEnd::filterHeld(std::int64_t from, std::int64_t to, std::vector<ToneSample>& out) {
    const auto [older, newer] = input_.runs(origin_ + from, origin_ + to);
    // The filters sum whole blocks otherwise than a block taken in parts: the block that the
    // ring's wrap splits is taken whole, so that where the ring wraps makes no difference.
    const auto d = static_cast<std::size_t>(decimation_);
    const std::size_t tail = (static_cast<std::size_t>(inBlock_) + older.size()) % d;
    if (newer.empty() || tail == 0 || tail > older.size()) {
        filter(older, out);
        filter(newer, out);
        return;
    }
    filter(older.first(older.size() - tail), out);
    const std::span<const float> rest = newer.first(std::min(newer.size(), d - tail));
    straddling_.assign(older.end() - static_cast<std::ptrdiff_t>(tail), older.end());
    straddling_.insert(straddling_.end(), rest.begin(), rest.end());
    filter(straddling_, out);
    filter(newer.subspan(rest.size()), out);
}

void ToneFrontEnd::filter(std::span<const float> samples, std::vector<ToneSample>& out) {
    const auto d = static_cast<float>(decimation_);
    const float scale = 1 / (d * d);
    // The block's sums are kept in locals, so that they stay in registers.
    std::complex<float> blockSum = blockSum_, blockRamp = blockRamp_;
    int inBlock = inBlock_;
    const float* next = samples.data();
    const float* const end = next + samples.size();
    const bool byFours = decimation_ % 4 == 0;
    const float* const turnsRe = turnsRe_.data();
    const float* const turnsIm = turnsIm_.data();
    const float* const rampedRe = rampedRe_.data();
    const float* const rampedIm = rampedIm_.data();
    while (next != end) {
        if (byFours && inBlock == 0 && end - next >= decimation_) {
            // A whole block: four partial sums of each part, in vector registers.
            Float4 sumRe{}, sumIm{}, rampRe{}, rampIm{};
            for (int k = 0; k < decimation_; k += 4) {
                const Float4 x = load4(next + k);
                sumRe += x * load4(turnsRe + k);
                sumIm += x * load4(turnsIm + k);
                rampRe += x * load4(rampedRe + k);
                rampIm += x * load4(rampedIm + k);
            }
            blockSum = {total(sumRe), total(sumIm)};
            blockRamp = {total(rampRe), total(rampIm)};
            next += decimation_;
        } else {
            // The rest of this block, or of the input: the test for a block's end is made once.
            const auto take =
                static_cast<int>(std::min<std::ptrdiff_t>(decimation_ - inBlock, end - next));
            for (int k = 0, i = inBlock; k < take; ++k, ++i) {
                blockSum += times(next[k], {turnsRe[i], turnsIm[i]});
                blockRamp += times(next[k], {rampedRe[i], rampedIm[i]});
            }
            next += take;
            inBlock += take;
            if (inBlock < decimation_) break;
        }
        // Rising over the last block, falling over this one; the block's turns are relative to
        // the mixer's phase at its start.
        const std::complex<float> sum = times(blockSum, mixer_);
        const std::complex<float> ramp = times(blockRamp, mixer_);
        const std::complex<float> y = blanker_.pass((lastRamp_ + d * sum - ramp) * scale);
        lastRamp_ = ramp;
        blockSum = blockRamp = 0;
        inBlock = 0;
        mixer_ = times(mixer_, mixerBlockStep_);
        if (++sinceRetune_ >= 16) {
            sinceRetune_ = 0;
            mixer_ /= std::abs(mixer_);
            retune();
        }
        // A real tone of amplitude A is A/2 after mixing: the filters' scale makes it A again.
        const auto [high, low, above, below] = filters_->pushPower(y);
        shadowed_.push_back(
            {{static_cast<float>(std::sqrt(low)), static_cast<float>(std::sqrt(high))},
             static_cast<float>(below * referenceGain_),
             static_cast<float>(above * referenceGain_)});
    }
    blockSum_ = blockSum;
    blockRamp_ = blockRamp;
    inBlock_ = inBlock;
    // The shadow takes the whole run at once, its state held in registers over it.
    shadow_->passAll(shadowed_);
    for (const ShadowSample& shadowed : shadowed_) {
        ToneSample s;
        s.noiseBelow = shadowed.belowPower;
        s.noiseAbove = shadowed.abovePower;
        s.mark = settings_.reverse ? shadowed.pair.high : shadowed.pair.low;
        s.space = settings_.reverse ? shadowed.pair.low : shadowed.pair.high;
        out.push_back(s);
    }
    shadowed_.clear();
}

double ToneFrontEnd::markHz() const {
    return settings_.reverse ? tunedLowHz_ + shiftHz_ : tunedLowHz_;
}

double ToneFrontEnd::spaceHz() const {
    return settings_.reverse ? tunedLowHz_ : tunedLowHz_ + shiftHz_;
}

}  // namespace tu
