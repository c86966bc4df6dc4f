#pragma once
#include <cstdint>
#include <optional>

#include "tu/tone_history.h"

namespace tu {

// Finds where a carrier comes up out of noise and where it drops back into it: the pair's
// filters hold no more than noise alone over the bits on one side, and plainly more over each
// of the bits on the other. A sender that keys its first start bit with the carrier sends no
// mark to settle on, and one that drops the carrier with its last stop bit leaves noise where
// a character would come next: the places where its signal began and ended tell the decider
// where an over starts and ends, whatever it was doing with the noise around it.
class CarrierOnset {
  public:
    // The scans from output sample `from` on, with `bit` output samples a bit.
    void restart(std::int64_t from, double bit);
    // The next rise the history shows before sample `until`: the first sample of the window
    // that holds the carrier. The scan goes on past it.
    std::optional<std::int64_t> nextRise(const ToneHistory& history, double until);
    // The next fall before `until`: the first sample of the noise after the carrier's last bit.
    std::optional<std::int64_t> nextFall(const ToneHistory& history, double until);
    // The last rise found, if any.
    std::optional<std::int64_t> lastRise() const { return lastRise_; }
    // How far before a rise a scan must start to find it.
    std::int64_t reach() const;

  private:
    double ratioOver(const ToneHistory& history, double from, double to) const;
    bool quietOver(const ToneHistory& history, double from) const;
    // Whether each of the bits from `from` holds `ratio` times the power of noise alone.
    bool carriedOver(const ToneHistory& history, double from, double ratio) const;
    // Whether noise alone holds no more power where it was quiet than where it carried.
    bool sameNoise(const ToneHistory& history, double quiet, double carried) const;

    // Scan samples whose quiet test is known to fail, up to `last`: found while the history
    // held the same sums, from the same first sample.
    struct LoudRun {
        std::int64_t begin = 0, last = -1;
        bool covers(const ToneHistory& history, std::int64_t at) const {
            return at <= last && history.begin() == begin;
        }
    };
    // The run of scan samples from `at` on that a quiet test from `from` (at `at`, which
    // failed) is bound to fail at too; none if the bound does not show it.
    LoudRun loudFrom(const ToneHistory& history, std::int64_t at, double from) const;

    double bit_ = 1;
    std::int64_t rises_ = 0, falls_ = 0;  // where each scan stands
    LoudRun loudRises_, loudFalls_;
    std::optional<std::int64_t> lastRise_;
};

}  // namespace tu
