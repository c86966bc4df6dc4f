#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tu/sample_source.h"

namespace tu_testing {

// Samples in memory that come in as a capture device's would: in dribbles of the sizes given,
// in turn (0: nothing has come yet), with no length known before the end, and with the
// samples of [lostFrom, lostFrom + lostCount) lost, the gap reported once the reader is there.
class DribblingSource : public tu::SampleSource {
  public:
    DribblingSource(std::vector<float> samples, std::vector<std::size_t> dribbles,
                    std::size_t lostFrom = 0, std::size_t lostCount = 0)
        : samples_(std::move(samples)),
          dribbles_(std::move(dribbles)),
          lostFrom_(lostFrom),
          lostCount_(lostCount) {}

    std::size_t read(std::span<float> out) override {
        std::size_t n = std::min({out.size(), samples_.size() - next_, dribbles_[turn_]});
        turn_ = (turn_ + 1) % dribbles_.size();
        if (lostCount_ > 0 && next_ < lostFrom_) n = std::min(n, lostFrom_ - next_);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
        next_ += n;
        return n;
    }
    bool ended() const override { return next_ == samples_.size(); }
    std::int64_t takeLost() override {
        if (lostCount_ == 0 || next_ != lostFrom_) return 0;
        next_ += lostCount_;
        const auto lost = static_cast<std::int64_t>(lostCount_);
        lostCount_ = 0;
        return lost;
    }

  private:
    std::vector<float> samples_;
    std::vector<std::size_t> dribbles_;
    std::size_t lostFrom_, lostCount_;
    std::size_t next_ = 0, turn_ = 0;
};

}  // namespace tu_testing
