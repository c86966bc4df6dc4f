#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tu/input_ring.h"

namespace tu {

// The pair of tones a keying test looks at.
struct KeyedPair {
    double lowHz = 2125;
    double shiftHz = 170;
    bool markIsLow = true;
    int rate = 8000;
};

// Whether the pair keys as an FSK signal over the input [from, to): its two tones' powers,
// over frames shorter than a bit, anti-correlated (one held while the other is off), or, where
// `loneMark` is given, a steady mark idling with next to nothing in the space. A neighbour's
// tone beside one of ours, or voice's harmonics, do neither. Without `loneMark` the span must
// hold a whole second and show the keying plainly.
bool pairKeys(const InputRing& input, std::int64_t from, std::int64_t to, const KeyedPair& pair,
              bool loneMark);

// The same test over one ring, asked again and again as the input goes on: the tracker asks
// about the pair it follows at every update, over a second that mostly overlaps the last. The
// frames' powers of the last pair asked about are kept, and only the frames not yet measured
// are measured; a sample of the ring never changes once pushed, so the answers are those of
// pairKeys. Both measure the tones on a grid of a tenth of a hertz: a pair followed that moves
// by less keeps its frames.
class PairKeying {
  public:
    explicit PairKeying(const InputRing& input) : input_(input) {}

    bool keys(std::int64_t from, std::int64_t to, const KeyedPair& pair, bool loneMark);

  private:
    const InputRing& input_;
    // The pair of the frames kept, and the first sample of each.
    double lowHz_ = -1, shiftHz_ = -1;
    int rate_ = 0;
    std::int64_t firstFrame_ = 0;
    std::vector<double> low_, high_;
    std::vector<double> lowFresh_, highFresh_;
    std::vector<std::int64_t> missing_;
};

}  // namespace tu
