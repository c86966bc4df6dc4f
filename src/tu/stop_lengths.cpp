#include "tu/stop_lengths.h"

#include <algorithm>

namespace tu {

namespace {
// Stops that vary less than this, in bits, are a machine's: regular.
constexpr double regularSpread = 0.3;
}  // namespace

void StopLengths::add(double stop) {
    recent_[seen_++ % recent_.size()] = stop;
    const std::size_t n = std::min(seen_, recent_.size());
    auto sorted = recent_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<long>(n));
    shortest_ = sorted[0];
    // (the extremes left out: in noise one start in a few is found a little off)
    const std::size_t trim = n >= 5 ? 1 : 0;
    regular_ = n >= 3 && sorted[n - 1 - trim] - sorted[trim] < regularSpread
                   ? std::optional<double>(sorted[n / 2])
                   : std::nullopt;
}

}  // namespace tu
