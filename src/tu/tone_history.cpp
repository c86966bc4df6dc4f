#include "tu/tone_history.h"

#include <algorithm>
#include <cmath>

namespace tu {

void ToneHistory::append(const ToneSample& sample) {
    if (sums_.empty()) sums_.push_back({});
    samples_.push_back(sample);
    marks_.push_back(sample.mark);
    spaces_.push_back(sample.space);
    const Sums& last = sums_.back();
    const double m = double{sample.mark} * sample.mark, p = double{sample.space} * sample.space;
    const double a = sample.mark, b = sample.space;  // the envelopes, for the moments
    const ToneMoments& t = last.tones;
    sums_.push_back({last.signal + m + p,
                     last.below + sample.noiseBelow,
                     last.above + sample.noiseAbove,
                     {t.mark + a, t.space + b, t.markSquared + a * a, t.spaceSquared + b * b,
                      t.product + a * b}});
}

Tones ToneHistory::tonesAt(double position) const {
    const double whole = std::floor(position);
    return tonesAt(static_cast<std::int64_t>(whole),
                   static_cast<float>(std::clamp(position - whole, 0.0, 1.0)));
}

ToneHistory::ToneMoments ToneHistory::moments(std::int64_t from, std::int64_t to) const {
    const ToneMoments a = sumsBefore(from).tones, b = sumsBefore(to).tones;
    return {b.mark - a.mark, b.space - a.space, b.markSquared - a.markSquared,
            b.spaceSquared - a.spaceSquared, b.product - a.product};
}

void ToneHistory::forget(std::int64_t index) {
    // Dropping from the front is done in steps of at least half what is held, so that it costs
    // little per sample; small enough that the history stays in the cache.
    forgetFrom_ = std::max(forgetFrom_, index);
    const std::int64_t drop = forgetFrom_ - base_;
    if (drop < 4096 || drop < static_cast<std::int64_t>(samples_.size()) / 2) return;
    const auto n = static_cast<std::ptrdiff_t>(drop);
    samples_.erase(samples_.begin(), samples_.begin() + n);
    marks_.erase(marks_.begin(), marks_.begin() + n);
    spaces_.erase(spaces_.begin(), spaces_.begin() + n);
    sums_.erase(sums_.begin(), sums_.begin() + n);
    // The sums start again from what is held, so that they stay as fine as the spans asked for.
    const Sums base = sums_.front();
    for (Sums& sum : sums_) {
        sum.signal -= base.signal;
        sum.below -= base.below;
        sum.above -= base.above;
        sum.tones = {sum.tones.mark - base.tones.mark, sum.tones.space - base.tones.space,
                     sum.tones.markSquared - base.tones.markSquared,
                     sum.tones.spaceSquared - base.tones.spaceSquared,
                     sum.tones.product - base.tones.product};
    }
    base_ += drop;
}

void ToneHistory::clear(std::int64_t restartAt) {
    samples_.clear();
    marks_.clear();
    spaces_.clear();
    sums_.clear();
    base_ = restartAt;
    forgetFrom_ = restartAt;
}

}  // namespace tu
