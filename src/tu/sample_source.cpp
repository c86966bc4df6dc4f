/*
 * Hands out samples from memory, moving a cursor on by what was copied; at the end it gives 0.
 */
#include "tu/sample_source.h"

#include <algorithm>

namespace tu {

std::size_t SampleBuffer::read(std::span<float> out) {
    const std::size_t n = std::min(out.size(), samples_.size() - next_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
    next_ += n;
    return n;
}

}  // namespace tu
