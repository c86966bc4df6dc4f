#include "tu/fir_decimator.h"

#include <algorithm>

#include <liquid/liquid.h>

namespace tu {

namespace {
constexpr std::size_t lanes = 8;

float dot(const float* h, const float* x, std::size_t n) {
    // Independent partial sums, one a lane, so that the compiler keeps them in vector registers.
    float sums[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t l = 0; l < lanes; ++l)
            sums[l] += h[i + l] * x[i + l];
    }
    float total = 0;
    for (const float s : sums)
        total += s;
    for (; i < n; ++i)
        total += h[i] * x[i];
    return total;
}
}  // namespace

FirDecimator::FirDecimator(int factor, std::span<const float> taps)
    : factor_(factor),
      taps_(taps.size()),
      h_(taps.rbegin(), taps.rend()),
      history_(taps.size() - 1, 0.0f) {}

std::unique_ptr<FirDecimator> FirDecimator::lowPass(int factor, float stopBandDb) {
    // Twelve taps for every output sample: (taps − 1) / 2 = lowPassDelay · factor.
    const unsigned taps = 2 * lowPassDelay * static_cast<unsigned>(factor) + 1;
    std::vector<float> h(taps);
    liquid_firdes_kaiser(taps, 0.45f / static_cast<float>(factor), stopBandDb, 0.0f, h.data());
    // Unit gain at 0 Hz: liquid's design gives the gain of the interpolator.
    float sum = 0;
    for (const float tap : h)
        sum += tap;
    for (float& tap : h)
        tap /= sum;
    return std::make_unique<FirDecimator>(factor, h);
}

void FirDecimator::push(std::span<const float> input, std::vector<float>& out) {
    history_.insert(history_.end(), input.begin(), input.end());
    const auto step = static_cast<std::size_t>(factor_);
    while (next_ + taps_ <= history_.size()) {
        out.push_back(dot(h_.data(), history_.data() + next_, taps_));
        next_ += step;
    }
    if (next_ >= 4096) {
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
}

}  // namespace tu
