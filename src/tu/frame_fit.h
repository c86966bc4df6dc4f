#pragma once
#include <cstddef>

#include "tu/frame.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_history.h"

namespace tu {

// Where the window of bit `bit` (0: the start bit) of a character starting at `start` ends: the
// matched filters' output there is that bit's reading.
inline double windowEnd(double start, int bit, double bitLength) {
    return start + (bit + 1) * bitLength - 1;
}

// A reading's decision metric, positive for mark: the threshold corrector's with the levels
// (ATC), or the plain comparison of the two tones.
inline float toneMetric(Tones t, const ToneLevels& levels, bool correct) {
    return correct ? correctedMetric(t.mark, t.space, levels) : t.mark - t.space;
}

// A timing of a character, and how clearly the character shows its frame under it.
struct Fit {
    double start = 0;
    double score = -1e30;
};

// Estimates a character's timing from its frame: under the right timing the stop bit reads
// plainly mark, the start bit plainly space, and every data bit plainly one or the other (a
// parity bit of fixed value, that value). The score is the sum of those readings' metrics.
class FrameFit {
  public:
    explicit FrameFit(const Frame& frame = {}) : frame_(frame) {}

    // The start in [from, to] under which the character fits best, `around` (or from) where
    // nothing fits: whole output samples from `from` first, then the halves either side of the
    // best.
    Fit best(const ToneHistory& history, double around, double from, double to, double bitLength,
             const ToneLevels& levels, bool correct) const;
    // The score of the character at `start` alone.
    double score(const ToneHistory& history, double start, double bitLength,
                 const ToneLevels& levels, bool correct) const;
    const Frame& frame() const { return frame_; }

  private:
    // The scores of `count` starts a whole sample apart from `from`. From one to the next every
    // window moves by one sample and keeps its interpolation weight: each bit is read for all
    // starts in one run.
    void scores(const ToneHistory& history, double from, std::size_t count, double bitLength,
                const ToneLevels& levels, bool correct, double* out) const;
    // What bit `bit` (a data or parity bit, read as `metric`) adds to a score.
    float bitScore(int bit, float metric) const;

    Frame frame_;
};

}  // namespace tu
