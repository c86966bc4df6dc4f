#include "tu/afsk_demodulator.h"

#include <algorithm>
#include <cmath>

namespace tu {

AfskDemodulator::AfskDemodulator(const DemodulatorSettings& settings)
    : settings_(settings), frontEnd_(settings.tones), decider_(settings.decisions) {}

void AfskDemodulator::setFrame(const Frame& frame) {
    const int rate = settings_.tones.rate;
    frontEnd_.setBitLength(static_cast<int>(std::lround(frame.samplesPerBit(rate))));
    // The filters start empty: the samples they released before the change are of no use.
    const std::int64_t next = std::max<std::int64_t>(0, pushed_ - frontEnd_.delay());
    history_.clear(next);
    decider_.setFrame(frame, rate, next);
}

std::int64_t AfskDemodulator::latency() const {
    return frontEnd_.delay() + decider_.lookahead();
}

void AfskDemodulator::push(std::span<const float> samples, std::vector<DecodedCharacter>& out) {
    fresh_.clear();
    for (const float s : samples)
        frontEnd_.push(s, fresh_);
    pushed_ += static_cast<std::int64_t>(samples.size());
    for (const ToneSample& s : fresh_)
        history_.append(s);
    decider_.decide(history_, out);
    history_.forget(decider_.oldestNeeded());
}

void AfskDemodulator::finish(std::vector<DecodedCharacter>& out) {
    // Silence releases what the filters still hold, and lets the decisions look past the end.
    const std::vector<float> silence(
        static_cast<std::size_t>(frontEnd_.delay() + decider_.lookahead()), 0.0f);
    push(silence, out);
}

}  // namespace tu
