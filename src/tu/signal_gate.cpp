#include "tu/signal_gate.h"

#include <algorithm>
#include <cmath>

#include "tu/frame_fit.h"

namespace tu {

namespace {
// A character with less than this share of the last one's power comes after the carrier.
constexpr double carrierGone = 0.02;
// The mean share by which a bit's tone stands over the other, out of silence (0.5: three to one).
constexpr double fskContrast = 0.5;
constexpr double fskContrastInOver = 0.35;  // within an over, where noise may blur a few bits
constexpr double fskContrastOnDue = 0.2;    // where a regular stream's start was due
// How many times the noise in one filter the start bit's space tone must hold, out of silence.
constexpr double startOverNoise = 3.0;
}  // namespace

void SignalGate::setFrame(const Frame& frame, double bit) {
    frame_ = frame;
    bit_ = bit;
    state_ = {};
}

bool SignalGate::admits(const ToneHistory& history, double edge, bool inOver) {
    if (!settings_.squelch) return state_.open = true;
    const bool open = squelchOpen(history, edge, inOver);
    if (!open) state_.open = false;
    return open;
}

void SignalGate::watch(const ToneHistory& history, bool inOver) {
    if (!settings_.squelch) return;
    const double span =
        (settings_.bitsBefore + frame_.bitsBeforeStop() + 1 + settings_.bitsAfter) * bit_;
    if (static_cast<double>(history.end() - history.begin()) < span) return;
    const double edge = static_cast<double>(history.end()) -
                        (frame_.bitsBeforeStop() + 1 + settings_.bitsAfter) * bit_;
    if (!squelchOpen(history, edge, inOver)) state_.open = false;
}

bool SignalGate::squelchOpen(const ToneHistory& history, double edge, bool inOver) {
    const auto from = static_cast<std::int64_t>(edge - settings_.bitsBefore * bit_);
    const auto to = static_cast<std::int64_t>(
        edge + (frame_.bitsBeforeStop() + 1 + settings_.bitsAfter) * bit_);
    const double noise = history.noisePower(from, to);
    const double power = history.signalPower(from, to);
    // (noise alone fills both filters; a keyed signal one of them)
    state_.snrDb = noise > 0 && power > noise ? 10 * std::log10(2 * (power - noise) / noise) : -99;
    return noise > 0 && power > (inOver ? settings_.holdRatio : settings_.openRatio) * noise;
}

bool SignalGate::carries(const ToneHistory& history, double start, double bitLength, bool inOver,
                         bool onDue) {
    const bool keyed =
        !settings_.squelch ||
        (standsOut(history, start, bitLength, inOver) &&
         keyedLikeFsk(history, start, bitLength, inOver, onDue) &&
         (inOver || pairStandsAlone(history, start, bitLength)) && tonesAlternate(history, start));
    state_.open = keyed;
    return keyed;
}

void SignalGate::delivered(const ToneHistory& history, double start, double bitLength) {
    lastPower_ = history.signalPower(
        static_cast<std::int64_t>(start),
        static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength));
}

bool SignalGate::standsOut(const ToneHistory& history, double start, double bitLength,
                           bool inOver) const {
    const auto from = static_cast<std::int64_t>(start);
    const auto to = static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength);
    const double noise = history.noisePower(from, to);
    const double power = history.signalPower(from, to);
    // Out of silence or noise it must stand clearly above it. (Within an over the squelch's
    // span says enough: a fade takes the character's own bits down to the noise.)
    if (!inOver && power <= settings_.freshOverNoise * noise) return false;
    // A fiftieth of the last character's power, where noise is far down: the carrier has gone
    // since.
    if (inOver && power < carrierGone * lastPower_) return false;
    // Out of silence or noise, the start bit's space tone itself must be there: a frame that
    // begins before a carrier comes up is none.
    if (inOver) return true;
    const double perFilter =
        noise / (2.0 * static_cast<double>(std::max<std::int64_t>(1, to - from)));
    const Tones t = history.tonesAt(windowEnd(start, 0, bitLength));
    return double{t.space} * t.space > startOverNoise * perFilter;
}

bool SignalGate::keyedLikeFsk(const ToneHistory& history, double start, double bitLength,
                              bool inOver, bool onDue) const {
    // An FSK signal holds one tone or the other in each bit; voice and carriers hold both, or
    // change in the middle of bits. A character must look like that, clearly out of silence.
    double contrast = 0;
    const int bits = frame_.bitsBeforeStop() + 1;
    for (int bit = 0; bit < bits; ++bit) {
        const Tones t = history.tonesAt(windowEnd(start, bit, bitLength));
        contrast += std::abs(t.mark - t.space) / std::max(1e-12f, t.mark + t.space);
    }
    return contrast / bits >= (!inOver ? fskContrast
                               : onDue ? fskContrastOnDue
                                       : fskContrastInOver);
}

bool SignalGate::tonesAlternate(const ToneHistory& history, double start) const {
    const auto from =
        std::max(history.begin(), static_cast<std::int64_t>(start - settings_.bitsBefore * bit_));
    const auto to = std::min(
        history.end(), static_cast<std::int64_t>(
                           start + (frame_.bitsBeforeStop() + 1 + settings_.bitsAfter) * bit_));
    // The powers' moments over the span, from the history's running sums.
    const ToneHistory::ToneMoments sums = history.moments(from, to);
    const auto n = static_cast<double>(std::max<std::int64_t>(1, to - from));
    const double mark = sums.mark / n, space = sums.space / n;
    const double covariance = sums.product / n - mark * space;
    const double spread =
        (sums.markSquared / n - mark * mark) * (sums.spaceSquared / n - space * space);
    return spread > 0 && covariance < settings_.mostToneCorrelation * std::sqrt(spread);
}

bool SignalGate::pairStandsAlone(const ToneHistory& history, double start, double bitLength) const {
    const auto at =
        std::min(history.end() - 1,
                 static_cast<std::int64_t>(windowEnd(start, frame_.bitsBeforeStop(), bitLength)));
    return history.at(std::max(history.begin(), at)).standsAlone >= settings_.aloneRatio;
}

}  // namespace tu
