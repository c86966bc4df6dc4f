#include "tu/tone_history.h"

#include <algorithm>

namespace tu {

namespace {
// How many times the other's power one reference filter must hold to be taken as captured.
constexpr double oneSided = 3.0;
}  // namespace

void ToneHistory::append(const ToneSample& sample) {
    if (sums_.empty()) sums_.push_back({});
    samples_.push_back(sample);
    marks_.push_back(sample.mark);
    spaces_.push_back(sample.space);
    const Sums last = sums_.back();
    sums_.push_back(
        {last.signal + double{sample.mark} * sample.mark + double{sample.space} * sample.space,
         last.below + sample.noiseBelow, last.above + sample.noiseAbove});
}

ToneHistory::Sums ToneHistory::sumsBefore(std::int64_t index) const {
    if (sums_.empty()) return {};
    const std::int64_t i =
        std::clamp(index - base_, std::int64_t{0}, static_cast<std::int64_t>(samples_.size()));
    return sums_[static_cast<std::size_t>(i)];
}

double ToneHistory::signalPower(std::int64_t from, std::int64_t to) const {
    return sumsBefore(to).signal - sumsBefore(from).signal;
}

double ToneHistory::noisePower(std::int64_t from, std::int64_t to) const {
    // Both sides, unless one stands well above the other: then the quieter, so that a carrier
    // or a neighbour on one side does not raise the floor.
    const Sums a = sumsBefore(from), b = sumsBefore(to);
    const double below = b.below - a.below, above = b.above - a.above;
    const double quieter = std::min(below, above), louder = std::max(below, above);
    return louder > oneSided * quieter ? 2 * quieter : below + above;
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
