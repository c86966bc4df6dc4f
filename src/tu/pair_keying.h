#pragma once
#include <cstdint>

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

}  // namespace tu
