#pragma once
#include "tu/frame_fit.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_history.h"

namespace tu {

// Places a character of a regular stream by the characters after it: the grid of starts, one
// every period from the character's, under which it and the next few show their frames most
// clearly together. Out of a deep fade the characters after one are clearer than it is, and
// their grid places it where a fit of its own bits in the fade's noise would not (a start taken
// a bit or more off there would set the grid for every character after it).
class GridFit {
  public:
    // Grids through a character and the `ahead` after it.
    GridFit(const FrameFit& fit, int ahead) : fit_(fit), ahead_(ahead) {}

    struct Choice {
        double start = 0;
        double gain = 0;  // by how much its grid fits better than the one through the start given
    };
    // Of the grids through `start` and through the starts half a bit apart up to half a
    // character either side of it, the one that fits best.
    Choice best(const ToneHistory& history, double start, double period, double bitLength,
                const ToneLevels& levels, bool correct) const;
    // Whether the characters after `start` come where its grid has them: all but one of them
    // fit best within 0.4 bit of it. (A sender that pauses between characters has no grid,
    // whatever its last few stops.)
    bool holds(const ToneHistory& history, double start, double period, double bitLength,
               const ToneLevels& levels, bool correct) const;
    // The last output sample that `best` and `holds` read.
    double reach(double start, double period, double bitLength) const;

  private:
    double scoreOf(const ToneHistory& history, double start, double period, double bitLength,
                   const ToneLevels& levels, bool correct) const;
    // The farthest offset tried, in half bits: half a character.
    int halfBitsEitherSide() const { return fit_.frame().bitsBeforeStop() + 1; }

    FrameFit fit_;
    int ahead_;
};

}  // namespace tu
