#include "tu/carrier_onset.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {
// The bits beside a rise or a fall that must hold noise alone, at most this many times its
// power: a fade's slow swing, or a signal in deep noise, shows none.
constexpr double quietBits = 8;
constexpr double quietRatio = 1.3;
// The bits on the carrier's side that must each hold this many times the power of noise alone:
// a keyed carrier holds one tone in every bit, where a static crash fills one bit at most.
constexpr int carriedBits = 3;
constexpr double carriedRatio = 6;
// Before a fall, more: a deep fade's slope, where the level estimates of single bits scatter
// widely, must not pass for a carrier dropped, which ends an over.
constexpr double droppedFromRatio = 20;
// Noise alone where it is quiet must hold no more than this many times its power beside the
// carrier: a static crash that raised it there hides a carrier in it.
constexpr double mostNoiseStep = 2;
// A filter's power a sample below this is digital silence: the quantisation noise of a 16-bit
// recording is about a hundredth of it in the pair's filters.
constexpr double silentPower = 1e-10;
}  // namespace

void CarrierOnset::restart(std::int64_t from, double bit) {
    bit_ = bit;
    rises_ = falls_ = from;
    lastRise_.reset();
    loudRises_ = loudFalls_ = {};
}

std::int64_t CarrierOnset::reach() const {
    return static_cast<std::int64_t>(std::ceil((quietBits + 1) * bit_));
}

double CarrierOnset::ratioOver(const ToneHistory& history, double from, double to) const {
    const auto a = static_cast<std::int64_t>(from), b = static_cast<std::int64_t>(to);
    const double noise = history.noisePower(a, b);
    const double power = history.signalPower(a, b);
    // A clean recording's silence holds no noise at all: what the running sums leave of it is
    // their rounding.
    const double none = silentPower * static_cast<double>(std::max<std::int64_t>(1, b - a));
    if (noise <= none) return power > none ? droppedFromRatio : 0;
    return power / noise;
}

bool CarrierOnset::quietOver(const ToneHistory& history, double from) const {
    return ratioOver(history, from, from + quietBits * bit_) <= quietRatio;
}

CarrierOnset::LoudRun CarrierOnset::loudFrom(const ToneHistory& history, std::int64_t at,
                                             double from) const {
    // The quiet windows of the next `span` scan samples start and end a whole sample later
    // each, give or take the rounding of their ends (two samples at most, either way): all of
    // them hold the span `shared` and lie within `all`. The power over `shared` is a floor
    // for each window's, and both reference filters' over `all` a ceiling for each window's
    // noise, both exact (the running sums only grow); twice the quiet ratio between them
    // leaves the rounding of each window's own ratio far behind.
    const double length = quietBits * bit_;
    const auto span = static_cast<std::int64_t>(bit_);
    const auto first = static_cast<std::int64_t>(std::floor(from));
    const auto last = static_cast<std::int64_t>(std::floor(from + length));
    const std::int64_t allFrom = first - 2, allTo = last + span + 2;
    const std::int64_t sharedFrom = first + span + 2, sharedTo = last - 2;
    if (allFrom < history.begin() || allTo > history.end() || sharedTo <= sharedFrom) return {};
    const double power = history.signalPower(sharedFrom, sharedTo);
    const double noise = history.bothReferencesPower(allFrom, allTo);
    // (and over the floor of digital silence, which ratioOver() takes for a carrier)
    if (power <= 2 * quietRatio * noise ||
        power <= silentPower * static_cast<double>(allTo - allFrom))
        return {};
    return {history.begin(), at + span};
}

bool CarrierOnset::sameNoise(const ToneHistory& history, double quiet, double carried) const {
    const auto noiseOf = [&](double from, double bits) {
        const auto a = static_cast<std::int64_t>(from);
        const auto b = static_cast<std::int64_t>(from + bits * bit_);
        return history.noisePower(a, b) / static_cast<double>(std::max<std::int64_t>(1, b - a));
    };
    const double a = noiseOf(quiet, quietBits), b = noiseOf(carried, carriedBits);
    // (the carrier's own sidebands reach the reference filters a little: only the quiet side's
    // noise is held to the other's)
    return a <= mostNoiseStep * b;
}

bool CarrierOnset::carriedOver(const ToneHistory& history, double from, double ratio) const {
    for (int k = 0; k < carriedBits; ++k)
        if (ratioOver(history, from + k * bit_, from + (k + 1) * bit_) < ratio) return false;
    return true;
}

std::optional<std::int64_t> CarrierOnset::nextRise(const ToneHistory& history, double until) {
    const auto before = static_cast<std::int64_t>(std::ceil(quietBits * bit_));
    const auto after = static_cast<std::int64_t>(std::ceil(carriedBits * bit_));
    rises_ = std::max(rises_, history.begin() + before);
    for (; rises_ + after <= history.end() && static_cast<double>(rises_) < until; ++rises_) {
        const auto at = static_cast<double>(rises_);
        // The tests that fail most often go first, at every sample of the scan: within noise
        // the first bit carries nothing, within a signal the bits before it are not quiet. (None
        // has a side effect: the order changes nothing that is found.) Within a signal the quiet
        // test fails for a bit's samples at once.
        if (loudRises_.covers(history, rises_) || ratioOver(history, at, at + bit_) < carriedRatio)
            continue;
        if (!quietOver(history, at - quietBits * bit_)) {
            loudRises_ = loudFrom(history, rises_, at - quietBits * bit_);
            continue;
        }
        if (!carriedOver(history, at, carriedRatio) ||
            !sameNoise(history, at - quietBits * bit_, at))
            continue;
        lastRise_ = rises_;
        // (the next rise needs quiet before it again)
        rises_ += after;
        return lastRise_;
    }
    return std::nullopt;
}

std::optional<std::int64_t> CarrierOnset::nextFall(const ToneHistory& history, double until) {
    // The carrier's last bit is left out: the filters' window still holds part of it.
    const auto before = static_cast<std::int64_t>(std::ceil((carriedBits + 1) * bit_));
    const auto after = static_cast<std::int64_t>(std::ceil(quietBits * bit_));
    falls_ = std::max(falls_, history.begin() + before);
    for (; falls_ + after <= history.end() && static_cast<double>(falls_) < until; ++falls_) {
        const auto at = static_cast<double>(falls_);
        const double carried = at - (carriedBits + 1) * bit_;
        if (loudFalls_.covers(history, falls_)) continue;
        if (!quietOver(history, at)) {
            loudFalls_ = loudFrom(history, falls_, at);
            continue;
        }
        if (!carriedOver(history, carried, droppedFromRatio) || !sameNoise(history, at, carried))
            continue;
        const std::int64_t fall = falls_;
        falls_ += after;
        return fall;
    }
    return std::nullopt;
}

}  // namespace tu
