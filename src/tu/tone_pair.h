#pragma once
#include "tu/tu_settings.h"

namespace tu {

// The two tones of the set pair. The pair is always the set mark and the shift above it;
// reversed, mark and space change places within it (mark 2125, reversed: mark 2295 Hz, space
// 2125 Hz), as other RTTY programs and terminal units do.
struct TonePair {
    double markHz = 2125;
    double spaceHz = 2295;

    double lowHz() const { return markHz < spaceHz ? markHz : spaceHz; }
    double highHz() const { return markHz < spaceHz ? spaceHz : markHz; }
};

constexpr TonePair tonePair(const Settings& settings) {
    const double low = settings.markHz, high = settings.markHz + settings.shiftHz;
    return settings.reverse ? TonePair{high, low} : TonePair{low, high};
}

}  // namespace tu
