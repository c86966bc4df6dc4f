#pragma once
#include <array>
#include <cstddef>

#include "tu/frame.h"
#include "tu/tone_history.h"

namespace tu {

struct GateSettings {
    bool squelch = true;
    // The span around a start edge that the gate measures: bits before it, the character, and
    // bits after it.
    int bitsBefore = 12;
    int bitsAfter = 3;
    // The signal-to-noise ratio over the span (the keyed tone's power over the noise power in
    // one filter) at which the gate opens, and the lower one down to which it stays open within
    // an over: a deep fade's slopes still carry copy.
    double openSnrDb = 3.8;
    double holdSnrDb = -7.0;
    // The keying measure over the span (minus the correlation of the two tones' envelopes:
    // near 1 for clean FSK, near 0 for noise or one steady tone, negative for voice or a fade
    // common to both) must exceed this. An FSK signal holds one tone while the other is off,
    // and fading or noise do not change that; voice raises and drops both together, syllable
    // by syllable. (Below 0: a weak signal keys little more than noise does, and where the
    // tone filters overlap, at 110 baud, a carrier coming up out of silence raises both.)
    double leastKeying = -0.15;
    // A named rule at an over's first character: the pair must stand this far above the band
    // around it in the spectrum (ToneSample::standsAlone), since voice on the frequency spreads
    // over that band (voice, --mark auto without --shift).
    double aloneRatio = 2.5;
};

// What the gate measured last and whether it found a keyed signal there.
struct GateState {
    bool open = false;
    double snrDb = -99;
    double keying = 0;
};

// Tells a keyed FSK signal from noise, voice and carriers by two measures over the span around a
// character: its signal-to-noise ratio (the pair's power over that of noise alone, from the
// reference filters), with hysteresis between an over's start and its course, and the keying
// measure. A few named rules on the character's own bits stand beside them.
class SignalGate {
  public:
    explicit SignalGate(const GateSettings& settings) : settings_(settings) {}

    // The frame in force, with its bit in output samples; nothing is open.
    void setFrame(const Frame& frame, double bit);
    // Whether the span around a start bit's edge holds a keyed signal (held open more easily in
    // an over).
    bool admits(const ToneHistory& history, double edge, bool inOver);
    // Whether the character at `start` carries the keyed signal: the keying measure over the
    // span around it, and its own bits by the named rules, stricter out of silence (not inOver)
    // and looser where a regular stream's start was due (`onDue`).
    bool carries(const ToneHistory& history, double start, double bitLength, bool inOver,
                 bool onDue);
    // A character was delivered from `start` (`inOver`: not the over's first): a later one far
    // weaker than the over's last few comes after the carrier.
    void delivered(const ToneHistory& history, double start, double bitLength, bool inOver);
    // Between characters: the state shuts once the span up to the history's end holds no
    // signal over the noise (within the span's length, 22 bits, after the carrier drops), and
    // opens only with a character.
    void watch(const ToneHistory& history, bool inOver);
    void close() { state_.open = false; }
    const GateState& state() const { return state_; }

  private:
    // The output samples [from, to) that the measures take around a start edge: from
    // bitsBefore bits before it to bitsAfter after the character's stop bit.
    struct Span {
        std::int64_t from = 0, to = 0;
    };
    Span spanAround(const ToneHistory& history, double edge) const;
    // The span's bits from the start edge on: the character and bitsAfter.
    double bitsFromEdge() const;
    // The character's own bits, from its start to the end of its stop bit.
    Span characterSpan(double start, double bitLength) const;
    // Each measure over a span, into the state; whether it finds a keyed signal. The SNR is
    // taken around the start edge found, the keying around the character as placed.
    bool snrHolds(const ToneHistory& history, Span span, bool inOver);
    bool keyingHolds(const ToneHistory& history, Span span);

    // The named rules on a character's own bits.
    bool carrierDropped(const ToneHistory& history, double start, double bitLength) const;
    bool startBitThere(const ToneHistory& history, double start, double bitLength) const;
    bool bitsHoldOneTone(const ToneHistory& history, double start, double bitLength,
                         bool inOver) const;
    bool pairStandsAlone(const ToneHistory& history, double start, double bitLength) const;

    GateSettings settings_;
    Frame frame_;
    double bit_ = 1;
    // The keyed signal's power in the bits of the over's last three characters, the latest
    // first; the carrier's level is their median, which one character framed in the noise after the
    // carrier does not move (the last one's alone would let a chain of them through).
    std::array<double, 3> lastPowers_{};
    std::size_t powersKnown_ = 0;
    double carrierPower() const;
    // The power of the keyed signal in a span: the pair's filters' over noise alone in them.
    static double keyedPower(const ToneHistory& history, Span span);
    GateState state_;
};

}  // namespace tu
