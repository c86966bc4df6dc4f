#pragma once

#include "tu/frame.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_history.h"

namespace tu {

// Estimates the levels at which the tones arrive (mark, space, how the stronger varies among a
// character's bits, the noise in one filter) for the threshold corrector. Each character has
// its own, from the bits around it, with the tones' samples far from the rest left out, so that
// a static crash moves neither tone's level. The over's follow its characters' levels
// over a few characters, which steadies the estimate of a tone seen in few of a character's
// bits; a character's own levels are back within a character of a deep fade's end.
class LevelTracker {
  public:
    // Levels from `bitsBefore` bits before a character to `bitsAfter` after its stop bit.
    LevelTracker(int bitsBefore, int bitsAfter) : bitsBefore_(bitsBefore), bitsAfter_(bitsAfter) {}

    void setFrame(const Frame& frame) {
        frame_ = frame;
        forget();
    }
    // The levels the bits around the character starting at `start` show.
    ToneLevels around(const ToneHistory& history, double start, double bitLength) const;
    // Those with `overShare` of them the over's, once an over is known.
    ToneLevels blended(ToneLevels own, float overShare) const;
    // A character delivered, with these levels: the first of an over sets the over's.
    void follow(const ToneLevels& levels);
    void forget() { known_ = false; }
    bool known() const { return known_; }
    const ToneLevels& over() const { return over_; }

  private:
    // The noise power in one filter over the character's bits.
    float noiseAround(const ToneHistory& history, double start, double bitLength) const;

    Frame frame_;
    int bitsBefore_, bitsAfter_;
    bool known_ = false;
    ToneLevels over_;
};

}  // namespace tu
