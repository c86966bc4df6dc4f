#include "tu/start_finder.h"

#include <algorithm>
#include <cmath>

#include "tu/frame_fit.h"

namespace tu {

void StartFinder::restart(std::int64_t from, double bit, double earliest) {
    bit_ = bit;
    from_ = from;
    earliest_ = std::max(earliest, static_cast<double>(from));
    waitForMark_ = false;
}

std::optional<double> StartFinder::nextEdge(const ToneHistory& history) {
    from_ = std::max(from_, history.begin());
    while (waitForMark_ && from_ < history.end()) {
        const Tones t = history.tonesAt(static_cast<double>(from_));
        if (t.mark - t.space > 0) waitForMark_ = false;
        ++from_;
    }
    // (read at whole samples, the plain comparison)
    while (from_ < history.end()) {
        const Tones t = history.tonesAt(from_, 0.0f);
        if (t.mark - t.space < 0) return static_cast<double>(from_) + 1 - bit_ / 2;
        ++from_;
    }
    return std::nullopt;
}

void StartFinder::reject(double edge) {
    from_ = std::max<std::int64_t>(from_, std::llround(edge + bit_ / 2) + 1);
}

void StartFinder::afterCharacter(double start, int stopBit, double bitLength, bool isBreak) {
    // As the UART: one stop bit sampled, then the hunt for the next start edge. A stop shorter
    // than a bit (a sloppy sender) still leaves the next start after the stop bit's middle.
    from_ = static_cast<std::int64_t>(std::ceil(windowEnd(start, stopBit, bitLength)));
    earliest_ = start + (stopBit + 0.5) * bitLength;
    if (isBreak) waitForMark_ = true;
}

void StartFinder::holdOff(double earliest) {
    earliest_ = std::max(earliest_, earliest);
    from_ =
        std::max<std::int64_t>(from_, static_cast<std::int64_t>(std::ceil(earliest_ + bit_ / 2)));
}

bool StartFinder::idleBefore(const ToneHistory& history, double start) const {
    // Mark for longer than a character's own marks can last (five data bits and two stop bits):
    // the line idled, and what follows is a start.
    constexpr double idleBits = 8;
    const double first = start - idleBits * bit_;
    if (first < static_cast<double>(history.begin())) return false;
    for (double at = start - 1; at >= first + bit_ - 1; at -= bit_ / 2) {
        const Tones t = history.tonesAt(at);
        if (t.mark - t.space <= 0) return false;
    }
    return true;
}

}  // namespace tu
