/*
 * Places a run of characters, one period apart, on the tone history by means of FrameFit. One
 * method shifts the whole grid by half bits and compares summed scores, another lets each later
 * character find its own start and counts the strays. The last tells how far the readings of both
 * extend.
 */
#include "tu/grid_fit.h"

#include <cmath>

namespace tu {

namespace {
// How far from the grid, in bits, a character may fit best and still be on it, and how many of
// those after the first may be off it (one lost in noise).
constexpr double onGridWithin = 0.4;
constexpr int mayBeOff = 1;
}  // namespace

double GridFit::scoreOf(const ToneHistory& history, double start, double period, double bitLength,
                        const ToneLevels& levels, bool correct) const {
    double sum = 0;
    for (int k = 0; k <= ahead_; ++k)
        sum += fit_.score(history, start + k * period, bitLength, levels, correct);
    return sum;
}

GridFit::Choice GridFit::best(const ToneHistory& history, double start, double period,
                              double bitLength, const ToneLevels& levels, bool correct) const {
    const double here = scoreOf(history, start, period, bitLength, levels, correct);
    Choice best{start, 0};
    // Half steps are multiplied as doubles, so at 176 samples a bit, half = -1 tries start - 88.
    for (int half = -halfBitsEitherSide(); half <= halfBitsEitherSide(); ++half) {
        if (half == 0) continue;
        const double at = start + half * bitLength / 2;
        const double gain = scoreOf(history, at, period, bitLength, levels, correct) - here;
        // Strictly greater than a gain of 0: on a tie the given start stays.
        if (gain > best.gain) best = {at, gain};
    }
    return best;
}

bool GridFit::holds(const ToneHistory& history, double start, double period, double bitLength,
                    const ToneLevels& levels, bool correct) const {
    int off = 0;
    for (int k = 1; k <= ahead_; ++k) {
        const double at = start + k * period;
        const Fit own = fit_.best(history, at, at - bitLength / 2, at + bitLength / 2, bitLength,
                                  levels, correct);
        // At 176 samples a bit the search reaches 88 either way and over 70.4 counts as off; a
        // tolerance of half a bit or more would never count any.
        if (std::abs(own.start - at) > onGridWithin * bitLength) ++off;
    }
    return off <= mayBeOff;
}

double GridFit::reach(double start, double period, double bitLength) const {
    const double latest = start + halfBitsEitherSide() * bitLength / 2 + ahead_ * period;
    // The extra half bit covers the search in holds; the + 1 turns the window's last sample into
    // an exclusive end.
    return windowEnd(latest + bitLength / 2, fit_.frame().bitsBeforeStop(), bitLength) + 1;
}

}  // namespace tu
