#pragma once
#include <chrono>
#include <functional>

#include "host/host_input.h"
#include "pc/machine.h"

namespace host {

// Machine time follows the host's monotonic clock: the machine waits when it runs ahead, and
// when the program only polls, the host sleeps until the next event or the user's input.
class HostClock : public pc::TimeSource {
  public:
    HostClock(HostInput& input, std::function<void()> redraw);

    void keepUp(pc::Ticks now) override;
    pc::Ticks idleUntil(pc::Ticks now, pc::Ticks next) override;

    pc::Ticks hostNow() const;

  private:
    void housekeeping(pc::Ticks now);

    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    HostInput& input_;
    std::function<void()> redraw_;
    pc::Ticks nextHousekeeping_ = 0;
};

}  // namespace host
