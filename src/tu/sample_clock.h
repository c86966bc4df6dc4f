#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace tu {

// The rate the modem works at; recordings at other rates are resampled to it.
inline constexpr int modemRate = 8000;

// Machine time of sample `index` at `rate` samples a second (the first sample at time 0),
// exact for any rate: split so that no product overflows.
constexpr pc::Ticks ticksOfSample(std::int64_t index, int rate) {
    return index / rate * pc::ticksPerSecond + index % rate * pc::ticksPerSecond / rate;
}

// ticksOfSample of the index last asked for again: the scheduler asks for the next event many
// times between two blocks, and each conversion takes three divisions.
class SampleTimeCache {
  public:
    pc::Ticks operator()(std::int64_t index, int rate) const {
        if (index != index_ || rate != rate_) {
            index_ = index;
            rate_ = rate;
            ticks_ = ticksOfSample(index, rate);
        }
        return ticks_;
    }

  private:
    mutable std::int64_t index_ = -1;
    mutable int rate_ = 0;
    mutable pc::Ticks ticks_ = 0;
};

// The first sample whose time is at or after `time`.
constexpr std::int64_t sampleAtOrAfter(pc::Ticks time, int rate) {
    std::int64_t index =
        time / pc::ticksPerSecond * rate + time % pc::ticksPerSecond * rate / pc::ticksPerSecond;
    while (ticksOfSample(index, rate) < time)
        ++index;
    return index;
}

static_assert(ticksOfSample(8000, 8000) == pc::ticksPerSecond);
static_assert(sampleAtOrAfter(ticksOfSample(12345, 44100), 44100) == 12345);
static_assert(sampleAtOrAfter(ticksOfSample(12345, 44100) + 1, 44100) == 12346);

}  // namespace tu
