#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tu {

// The receiver's input of the last few seconds, held once for every stage that reads it (the
// filters, the tracker and its keying test, the filters heard again on a pair found late, a
// demodulator restarted on a new frame), by sample number from the first pushed.
class InputRing {
  public:
    explicit InputRing(std::size_t capacity);

    // Samples that are no audio (not finite, or far beyond full scale: a recording's fault)
    // are held as silence, so that they cost at most the bits around them instead of the
    // filters' sums for good.
    void push(std::span<const float> samples);
    std::int64_t end() const { return pushed_; }  // one past the newest
    std::int64_t begin() const {                  // the oldest still held
        return std::max<std::int64_t>(0, pushed_ - static_cast<std::int64_t>(data_.size()));
    }
    std::size_t capacity() const { return data_.size(); }
    // Samples [from, to), clamped to what is held, as the two runs of the ring in order (the
    // second empty unless they wrap).
    std::pair<std::span<const float>, std::span<const float>> runs(std::int64_t from,
                                                                   std::int64_t to) const;
    float at(std::int64_t sample) const {
        return data_[static_cast<std::size_t>(sample % static_cast<std::int64_t>(data_.size()))];
    }

  private:
    std::vector<float> data_;  // sample n at n % capacity
    std::int64_t pushed_ = 0;
};

}  // namespace tu
