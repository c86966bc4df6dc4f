/*
 * Stores samples in a fixed buffer, where the running count of samples pushed, modulo the
 * capacity, gives the next slot. Writes and reads both split at the buffer's end. The spans that
 * reads return point into the buffer, so a later push can overwrite what they show.
 */
#include "tu/input_ring.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {
constexpr float absurdSample = 64.0f;  // a sample beyond this is no audio
}  // namespace

InputRing::InputRing(std::size_t capacity) : data_(std::max<std::size_t>(capacity, 1)) {}

void InputRing::push(std::span<const float> samples) {
    // Only the newest capacity() samples of a long push are kept.
    if (samples.size() > data_.size()) {
        // The skipped samples still count, so that sample numbers keep matching the input.
        pushed_ += static_cast<std::int64_t>(samples.size() - data_.size());
        samples = samples.last(data_.size());
    }
    while (!samples.empty()) {
        const auto at = static_cast<std::size_t>(pushed_ % static_cast<std::int64_t>(data_.size()));
        // With capacity 8 and pushed_ at 6, five samples go in as two at slots 6 and 7, then three
        // from slot 0.
        const std::size_t n = std::min(samples.size(), data_.size() - at);
        std::transform(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n),
                       data_.begin() + static_cast<std::ptrdiff_t>(at), [](float sample) {
                           return std::abs(sample) <= absurdSample ? sample : 0.0f;  // NaN too
                       });
        pushed_ += static_cast<std::int64_t>(n);
        samples = samples.subspan(n);
    }
}

std::pair<std::span<const float>, std::span<const float>> InputRing::runs(std::int64_t from,
                                                                          std::int64_t to) const {
    // begin() is never below 0, so the remainder taken below cannot be negative.
    from = std::max(from, begin());
    to = std::min(to, end());
    if (to <= from) return {};
    const auto size = static_cast<std::int64_t>(data_.size());
    const auto first = static_cast<std::size_t>(from % size);
    const auto count = static_cast<std::size_t>(to - from);
    const std::size_t firstRun = std::min(count, data_.size() - first);
    const std::span<const float> all(data_);
    return {all.subspan(first, firstRun), all.first(count - firstRun)};
}

}  // namespace tu
