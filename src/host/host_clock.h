#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "host/host_input.h"
#include "host/host_time.h"
#include "pc/machine.h"

namespace host {

// Machine time follows the host's monotonic clock: the machine waits when it runs ahead, and
// when the program only polls, the host sleeps until the next event or the user's input. The
// screen is redrawn every 10 ms while the machine runs; while it sleeps, every 20 ms for the
// first quarter second (the panel's lights go out 200 ms after the activity), then every 200 ms.
//
// When the host falls behind by more than `maxLagNs` (the process was stopped, suspended or not
// scheduled), the lost time is dropped: machine time goes on from where it was, and the host's
// clock is taken up again from there. Replaying it fast would make the program's busy-waits,
// which time the Morse identification and the tone, go by in no time on the real line. A scripted
// line and a recording play in machine time, so they lose nothing by it.
class HostClock : public pc::TimeSource {
  public:
    // Below half the Morse unit (57 ms) and above what scheduling and a redraw take on a busy
    // desktop: a short hiccup is caught up unseen, a stall is not replayed.
    static constexpr std::int64_t defaultMaxLagNs = 20'000'000;

    HostClock(HostTime& time, std::function<void()> redraw,
              std::int64_t maxLagNs = defaultMaxLagNs);
    // On the steady clock, waiting in `input`'s ppoll.
    HostClock(HostInput& input, std::function<void()> redraw);

    void keepUp(pc::Ticks now) override;
    pc::Ticks idleUntil(pc::Ticks now, pc::Ticks next) override;

    // The machine time that the host has reached: where machine time is when it keeps pace.
    pc::Ticks hostNow() const;
    // All the host's time dropped so far.
    pc::Ticks droppedTicks() const { return dropped_; }

  private:
    void housekeeping(pc::Ticks now);
    // Machine time has got as far as `reached`; host time beyond it by more than the bound is
    // dropped.
    void dropLostTime(pc::Ticks reached);

    std::unique_ptr<InputHostTime> ownTime_;
    HostTime& time_;
    std::function<void()> redraw_;
    pc::Ticks maxLag_;
    std::int64_t startNs_;
    pc::Ticks dropped_ = 0;
    pc::Ticks reached_ = 0;  // the latest machine time this clock was told of
    pc::Ticks nextHousekeeping_ = 0;
};

}  // namespace host
