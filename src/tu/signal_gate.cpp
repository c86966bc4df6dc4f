#include "tu/signal_gate.h"

#include <algorithm>
#include <cmath>

#include "tu/frame_fit.h"

namespace tu {

namespace {
// The named rules on a character's own bits, each held by the sweep's condition that gets worse
// without it (doc/sweep.md).
// A character whose keyed signal has less than this share of the over's last ones' comes after
// the carrier (the overs with the carrier off between them), where that carrier stood this far
// over the noise in the character's bits: lower, at a fade's bottom, both are estimates of
// noise (QSB; the crashes of 80 ms).
constexpr double carrierGone = 0.02;
constexpr double carrierOverNoise = 25;
// Out of silence, the start bit's space tone must hold this many times the noise in one filter
// (voice on the frequency, --mark auto).
constexpr double startOverNoise = 3.0;
// The mean share by which a bit's tone stands over the other, out of silence (0.5: three to
// one; voice on the frequency) and within an over (the neighbour 180 Hz below), except where a
// regular stream's start was due.
constexpr double fskContrast = 0.5;
constexpr double fskContrastInOver = 0.35;
// The SNR of a span holding `power` in the pair's filters where noise alone gives them `noise`:
// noise alone fills both filters, a keyed signal one of them.
double snrDbOf(double power, double noise) {
    return noise > 0 && power > noise ? 10 * std::log10(2 * (power - noise) / noise) : -99;
}

// Minus the correlation of the two tones' envelopes over a span; 0 where one of them holds
// still.
double keyingOf(const ToneHistory::ToneMoments& sums, std::int64_t samples) {
    const auto n = static_cast<double>(std::max<std::int64_t>(1, samples));
    const double mark = sums.mark / n, space = sums.space / n;
    const double covariance = sums.product / n - mark * space;
    const double spread =
        (sums.markSquared / n - mark * mark) * (sums.spaceSquared / n - space * space);
    return spread > 0 ? -covariance / std::sqrt(spread) : 0;
}
}  // namespace

void SignalGate::setFrame(const Frame& frame, double bit) {
    frame_ = frame;
    bit_ = bit;
    state_ = {};
}

double SignalGate::bitsFromEdge() const {
    return frame_.bitsBeforeStop() + 1 + settings_.bitsAfter;
}

SignalGate::Span SignalGate::spanAround(const ToneHistory& history, double edge) const {
    const double after = bitsFromEdge();
    return {
        std::max(history.begin(), static_cast<std::int64_t>(edge - settings_.bitsBefore * bit_)),
        std::min(history.end(), static_cast<std::int64_t>(edge + after * bit_))};
}

bool SignalGate::admits(const ToneHistory& history, double edge, bool inOver) {
    if (!settings_.squelch) return state_.open = true;
    const bool keyed = snrHolds(history, spanAround(history, edge), inOver);
    if (!keyed) state_.open = false;
    return keyed;
}

void SignalGate::watch(const ToneHistory& history, bool inOver) {
    if (!settings_.squelch) return;
    const double after = bitsFromEdge();
    if (static_cast<double>(history.end() - history.begin()) <
        (settings_.bitsBefore + after) * bit_)
        return;
    const Span span = spanAround(history, static_cast<double>(history.end()) - after * bit_);
    // (the SNR alone: the mark a sender idles on after its characters holds the carrier, but
    // no keying)
    if (!snrHolds(history, span, inOver)) state_.open = false;
}

bool SignalGate::snrHolds(const ToneHistory& history, Span span, bool inOver) {
    state_.snrDb =
        snrDbOf(history.signalPower(span.from, span.to), history.noisePower(span.from, span.to));
    return state_.snrDb >= (inOver ? settings_.holdSnrDb : settings_.openSnrDb);
}

bool SignalGate::keyingHolds(const ToneHistory& history, Span span) {
    state_.keying = keyingOf(history.moments(span.from, span.to), span.to - span.from);
    return state_.keying > settings_.leastKeying;
}

bool SignalGate::carries(const ToneHistory& history, double start, double bitLength, bool inOver,
                         bool onDue) {
    const bool keyed =
        !settings_.squelch || (!(inOver && carrierDropped(history, start, bitLength)) &&
                               (inOver || startBitThere(history, start, bitLength)) &&
                               (onDue || bitsHoldOneTone(history, start, bitLength, inOver)) &&
                               (inOver || pairStandsAlone(history, start, bitLength)) &&
                               keyingHolds(history, spanAround(history, start)));
    state_.open = keyed;
    return keyed;
}

void SignalGate::delivered(const ToneHistory& history, double start, double bitLength,
                           bool inOver) {
    const Span own = characterSpan(start, bitLength);
    if (!inOver) powersKnown_ = 0;
    std::shift_right(lastPowers_.begin(), lastPowers_.end(), 1);
    lastPowers_[0] = keyedPower(history, own);
    powersKnown_ = std::min(powersKnown_ + 1, lastPowers_.size());
}

double SignalGate::carrierPower() const {
    // (the over's first two characters: the latest alone)
    if (powersKnown_ < lastPowers_.size()) return lastPowers_[0];
    auto sorted = lastPowers_;
    std::ranges::sort(sorted);
    return sorted[1];
}

double SignalGate::keyedPower(const ToneHistory& history, Span span) {
    return std::max(
        0.0, history.signalPower(span.from, span.to) - history.noisePower(span.from, span.to));
}

SignalGate::Span SignalGate::characterSpan(double start, double bitLength) const {
    return {static_cast<std::int64_t>(start),
            static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength)};
}

bool SignalGate::carrierDropped(const ToneHistory& history, double start, double bitLength) const {
    // A fiftieth of the keyed signal in the over's last characters, where their carrier stood
    // far over the noise: the carrier has gone since. The noise is taken out of the character's
    // own power, or at +3 dB the frame on the drop, a little carrier and the noise, passes.
    // (Within an over the span's SNR is held low: a fade takes the character's own bits down to
    // the noise.)
    const Span own = characterSpan(start, bitLength);
    const double carrier = carrierPower();
    return keyedPower(history, own) < carrierGone * carrier &&
           carrier > carrierOverNoise * history.noisePower(own.from, own.to);
}

bool SignalGate::startBitThere(const ToneHistory& history, double start, double bitLength) const {
    // Out of silence or noise the start bit's space tone itself must be there: a frame that
    // begins before a carrier comes up is none, and voice passes for a start bit where it dips.
    const Span own = characterSpan(start, bitLength);
    const double noise = history.noisePower(own.from, own.to);
    const double perFilter =
        noise / (2.0 * static_cast<double>(std::max<std::int64_t>(1, own.to - own.from)));
    const Tones t = history.tonesAt(windowEnd(start, 0, bitLength));
    return double{t.space} * t.space > startOverNoise * perFilter;
}

bool SignalGate::bitsHoldOneTone(const ToneHistory& history, double start, double bitLength,
                                 bool inOver) const {
    // An FSK signal holds one tone or the other in each bit; voice and carriers hold both, or
    // change in the middle of bits.
    double contrast = 0;
    const int bits = frame_.bitsBeforeStop() + 1;
    for (int bit = 0; bit < bits; ++bit) {
        const Tones t = history.tonesAt(windowEnd(start, bit, bitLength));
        contrast += std::abs(t.mark - t.space) / std::max(1e-12f, t.mark + t.space);
    }
    return contrast / bits >= (inOver ? fskContrastInOver : fskContrast);
}

bool SignalGate::pairStandsAlone(const ToneHistory& history, double start, double bitLength) const {
    const auto at =
        std::min(history.end() - 1,
                 static_cast<std::int64_t>(windowEnd(start, frame_.bitsBeforeStop(), bitLength)));
    return history.at(std::max(history.begin(), at)).standsAlone >= settings_.aloneRatio;
}

}  // namespace tu
