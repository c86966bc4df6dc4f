/*
 * Finds the start at which a whole character reads most clearly. The search walks its range in
 * whole samples, then tries half a sample either side of the winner. Every score comes from
 * reading each bit at the end of its window and summing: stop bit as mark, start bit as space, the
 * bits between through bitScore.
 */
#include "tu/frame_fit.h"

#include <algorithm>
#include <cmath>

#include "pc/serial_line.h"

namespace tu {

namespace {
// The starts scored in one run; a wider search takes several.
constexpr std::size_t runLength = 64;
}  // namespace

Fit FrameFit::best(const ToneHistory& history, double around, double from, double to,
                   double bitLength, const ToneLevels& levels, bool correct) const {
    std::size_t count = 0;
    for (double start = from; start <= to; start += 1)
        ++count;
    // With an empty range (from beyond to) no candidate is accepted, and this start is returned.
    Fit best{std::max(around, from)};
    double run[runLength];
    for (std::size_t first = 0; first < count; first += runLength) {
        const std::size_t n = std::min(runLength, count - first);
        const double runFrom = from + static_cast<double>(first);
        scores(history, runFrom, n, bitLength, levels, correct, run);
        // The strict comparison keeps the earliest of equally good starts.
        for (std::size_t k = 0; k < n; ++k)
            if (run[k] > best.score) best = {runFrom + static_cast<double>(k), run[k]};
    }
    // (the two halves either side are a whole sample apart: one run)
    const double coarse = best.start;
    double halves[2];
    scores(history, coarse - 0.5, 2, bitLength, levels, correct, halves);
    for (int side = 0; side < 2; ++side) {
        const double at = coarse + (side == 0 ? -0.5 : 0.5);
        if (at >= from && at <= to && halves[side] > best.score) best = {at, halves[side]};
    }
    return best;
}

double FrameFit::score(const ToneHistory& history, double start, double bitLength,
                       const ToneLevels& levels, bool correct) const {
    double out = 0;
    scores(history, start, 1, bitLength, levels, correct, &out);
    return out;
}

// count must not exceed runLength, the size of the stack arrays.
void FrameFit::scores(const ToneHistory& history, double from, std::size_t count, double bitLength,
                      const ToneLevels& levels, bool correct, double* out) const {
    const int stopBit = frame_.bitsBeforeStop();
    const auto read = [&](int bit, float* values) {
        // Starts lie whole samples apart, so one fraction serves the run: 103.25 gives sample 103
        // and 0.25, and start k reads k samples later.
        const double position = windowEnd(from, bit, bitLength);
        const double whole = std::floor(position);
        const auto f = static_cast<float>(position - whole);
        float marks[runLength], spaces[runLength];
        history.tonesRun(static_cast<std::int64_t>(whole), f, count, marks, spaces);
        for (std::size_t k = 0; k < count; ++k)
            values[k] = toneMetric({marks[k], spaces[k]}, levels, correct);
    };
    float stop[runLength], values[runLength];
    read(stopBit, stop);
    read(0, values);
    // A stop bit at 0.9 and a start bit at -0.8 give 1.7; either one reading the wrong tone lowers
    // the score.
    for (std::size_t k = 0; k < count; ++k)
        out[k] = stop[k] - values[k];
    for (int bit = 1; bit < stopBit; ++bit) {
        read(bit, values);
        for (std::size_t k = 0; k < count; ++k)
            out[k] += bitScore(bit, values[k]);
    }
}

// Even and odd parity are not checked against the data bits: a metric of -0.7 adds 0.7 there, but
// subtracts 0.7 under mark parity.
float FrameFit::bitScore(int bit, float metric) const {
    // A data bit counts however it is decided, by how clearly; a parity bit of fixed value only
    // for that value.
    const bool parityBit = bit == frame_.bitsBeforeStop() - 1 && frame_.parity != pc::Parity::none;
    if (parityBit && frame_.parity == pc::Parity::space) return -metric;
    if (parityBit && frame_.parity == pc::Parity::mark) return metric;
    return std::abs(metric);
}

}  // namespace tu
