#include "tu/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <liquid/liquid.h>

namespace tu {

namespace {
// What the filters take off above the modem's band: far below the quietest signal decoded.
constexpr float stopBandDb = 70;
}  // namespace

// liquid-dsp 1.5 leaks a small search object each time it designs the resampler's half-band
// filters (qs1dsearch_create in its filter design); nothing of ours to free. Under the leak
// checker, that one is not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:qs1dsearch_create\n";
}

RateConverter::RateConverter(int fromRate, int toRate, bool dropDelay)
    : fromRate_(fromRate), toRate_(toRate) {
    if (fromRate == toRate) return;
    if (fromRate % toRate == 0) {
        decimator_ = FirDecimator::lowPass(fromRate / toRate, stopBandDb);
        if (dropDelay) toSkip_ = FirDecimator::lowPassDelay;
    } else {
        resampler_ = msresamp_rrrf_create(static_cast<float>(toRate) / static_cast<float>(fromRate),
                                          stopBandDb);
        if (dropDelay) toSkip_ = std::lround(msresamp_rrrf_get_delay(resampler_));
    }
}

RateConverter::~RateConverter() {
    if (resampler_) msresamp_rrrf_destroy(resampler_);
}

std::int64_t RateConverter::outputLength(std::int64_t inputSamples) const {
    if (decimator_) return inputSamples / (fromRate_ / toRate_);
    if (resampler_)
        return static_cast<std::int64_t>(
            std::floor(static_cast<double>(inputSamples) * toRate_ / fromRate_));
    return inputSamples;
}

void RateConverter::push(std::span<const float> input, std::vector<float>& out) {
    const std::size_t start = out.size();
    if (decimator_) {
        decimator_->push(input, out);
    } else if (resampler_) {
        out.resize(start +
                   static_cast<std::size_t>(2 + 2 * std::ceil(static_cast<double>(input.size()) *
                                                              msresamp_rrrf_get_rate(resampler_))));
        unsigned produced = 0;
        // (liquid-dsp takes the input by a plain pointer; it does not write to it)
        msresamp_rrrf_execute(resampler_, const_cast<float*>(input.data()),
                              static_cast<unsigned>(input.size()), out.data() + start, &produced);
        out.resize(start + produced);
    } else {
        out.insert(out.end(), input.begin(), input.end());
    }
    const auto skip = static_cast<std::size_t>(
        std::min<std::int64_t>(toSkip_, static_cast<std::int64_t>(out.size() - start)));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(start),
              out.begin() + static_cast<std::ptrdiff_t>(start + skip));
    toSkip_ -= static_cast<std::int64_t>(skip);
}

}  // namespace tu
