#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace host {

class HostInput;

// The host's monotonic clock and its way of waiting for the user's input, as the host clock and
// the panel use them. The real one reads the steady clock and waits in HostInput's ppoll; tests
// give a clock of their own that they move by hand.
class HostTime {
  public:
    virtual ~HostTime() = default;
    // Nanoseconds since a fixed origin of the host's (on Linux, since boot).
    virtual std::int64_t monotonicNs() const = 0;
    // Waits up to `timeoutNs` (0: only looks) for a key, a signal or a watched device; true if
    // one came, and then an event falls due at machine time `now`.
    virtual bool wait(pc::Ticks now, std::int64_t timeoutNs) = 0;
};

// The steady clock, waiting in HostInput's ppoll.
class InputHostTime final : public HostTime {
  public:
    explicit InputHostTime(HostInput& input) : input_(input) {}
    std::int64_t monotonicNs() const override;
    bool wait(pc::Ticks now, std::int64_t timeoutNs) override;

  private:
    HostInput& input_;
};

// The steady clock alone, for what only reads the time; its wait is a plain sleep.
const HostTime& steadyHostTime();

}  // namespace host
