#pragma once

#include "tu/frame.h"
#include "tu/tone_history.h"

namespace tu {

struct GateSettings {
    bool squelch = true;
    // Open while the pair's filters hold this many times the power that noise alone gives them,
    // over the character and bitsBefore bits before it; within an over, a lower ratio keeps it
    // open, barely above noise alone: a deep fade's slopes still carry copy, and the carrier
    // dropped is caught by the character's own power (carrierGone).
    double openRatio = 2.2;
    double holdRatio = 1.1;
    int bitsBefore = 12;
    int bitsAfter = 3;
    // An over's first character must hold, in its own bits, this many times the power of noise
    // alone.
    double freshOverNoise = 3.0;
    // The pair must stand this far above the band around it in the spectrum (ToneSample::
    // standsAlone) at an over's first character: voice on the frequency opens the squelch, but
    // spreads over that band.
    double aloneRatio = 2.5;
    // The two tones' powers, over the squelch's span, must be correlated less than this: an FSK
    // signal holds one tone while the other is off, and fading or noise do not change that;
    // voice raises and drops both together, syllable by syllable.
    double mostToneCorrelation = 0.05;
};

// What the gate found last: whether a keyed signal is there, and its signal-to-noise ratio in
// the pair's filters.
struct GateState {
    bool open = false;
    double snrDb = -99;
};

// Tells a keyed FSK signal from noise, voice and carriers: the squelch over the span around a
// character (the pair's power over that of noise alone, from the reference filters), and the
// character's own bits (above noise, each holding one tone, the two tones alternating).
class SignalGate {
  public:
    explicit SignalGate(const GateSettings& settings) : settings_(settings) {}

    // The frame in force, with its bit in output samples; nothing is open.
    void setFrame(const Frame& frame, double bit);
    // Whether the squelch is open around a start bit's edge (held open more easily in an over).
    bool admits(const ToneHistory& history, double edge, bool inOver);
    // Whether the character at `start` carries the keyed signal: out of silence (not inOver)
    // the tests are stricter; `onDue`, placed where a regular stream's start was due, looser.
    bool carries(const ToneHistory& history, double start, double bitLength, bool inOver,
                 bool onDue);
    // A character was delivered from `start`: a later one far weaker comes after the carrier.
    void delivered(const ToneHistory& history, double start, double bitLength);
    // Between characters: the state shuts once the squelch's span up to `end` holds no signal
    // (the carrier has dropped), and opens only with a character.
    void watch(const ToneHistory& history, bool inOver);
    void close() { state_.open = false; }
    const GateState& state() const { return state_; }

  private:
    // The squelch over the span around a start bit's edge, its SNR in the state.
    bool squelchOpen(const ToneHistory& history, double edge, bool inOver);
    bool standsOut(const ToneHistory& history, double start, double bitLength, bool inOver) const;
    bool keyedLikeFsk(const ToneHistory& history, double start, double bitLength, bool inOver,
                      bool onDue) const;
    bool tonesAlternate(const ToneHistory& history, double start) const;
    bool pairStandsAlone(const ToneHistory& history, double start, double bitLength) const;

    GateSettings settings_;
    Frame frame_;
    double bit_ = 1;
    double lastPower_ = 0;  // in the last character's bits
    GateState state_;
};

}  // namespace tu
