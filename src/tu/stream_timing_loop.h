#pragma once
#include <optional>

namespace tu {

// A second-order timing loop over a regular sender's characters: it estimates the period from
// one start to the next and where the next is due, and corrects both by each start found, as a
// phase-locked loop does, with the gains that its noise bandwidth (a share of the character
// rate) and damping give. In noise each start found alone wavers by a fifth of a bit; a
// regular sender's hardly at all.
class StreamTimingLoop {
  public:
    StreamTimingLoop(double bandwidth, double damping);

    // Locks on a period (once: a locked loop keeps its own), or lets it go.
    void lock(double period) {
        if (!period_) period_ = period;
    }
    void unlock() { period_.reset(); }
    const std::optional<double>& period() const { return period_; }
    // The start taken for a character found at `found` where it was due at `due`: part of the
    // way from one to the other; the period takes a smaller part of the error.
    double correct(double due, double found);

    double proportionalGain() const { return proportional_; }
    double integralGain() const { return integral_; }

  private:
    double proportional_ = 0, integral_ = 0;
    std::optional<double> period_;
};

}  // namespace tu
