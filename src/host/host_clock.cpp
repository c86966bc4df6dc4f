#include "host/host_clock.h"

#include <algorithm>
#include <utility>

#include "host/tick_conversion.h"

namespace host {

namespace {
constexpr pc::Ticks housekeepingInterval = pc::ticksPerSecond / 100;  // 10 ms
// An idle wait begins just after the machine did something, which may have lit a light of the
// panel: for the first quarter second the screen is redrawn often, so that the light goes out
// on time, then seldom, as nothing else changes the screen while the machine sleeps.
constexpr pc::Ticks soonAfterActivity = pc::ticksPerSecond / 4;  // 250 ms
constexpr pc::Ticks idleRedrawSoon = pc::ticksPerSecond / 50;    // 20 ms
constexpr pc::Ticks idleRedrawLater = pc::ticksPerSecond / 5;    // 200 ms
constexpr pc::Ticks allowedLead = pc::ticksPerSecond / 1000;     // 1 ms
}  // namespace

HostClock::HostClock(HostTime& time, std::function<void()> redraw, std::int64_t maxLagNs)
    : time_(time),
      redraw_(std::move(redraw)),
      maxLag_(ticksOfNanoseconds(maxLagNs)),
      startNs_(time.monotonicNs()) {}

HostClock::HostClock(HostInput& input, std::function<void()> redraw)
    : ownTime_(std::make_unique<InputHostTime>(input)),
      time_(*ownTime_),
      redraw_(std::move(redraw)),
      maxLag_(ticksOfNanoseconds(defaultMaxLagNs)),
      startNs_(time_.monotonicNs()) {}

pc::Ticks HostClock::hostNow() const {
    return ticksOfNanoseconds(time_.monotonicNs() - startNs_) - dropped_;
}

void HostClock::dropLostTime(pc::Ticks reached) {
    reached_ = std::max(reached_, reached);
    const pc::Ticks behind = hostNow() - reached_;
    if (behind > maxLag_) dropped_ += behind;
}

void HostClock::housekeeping(pc::Ticks now) {
    time_.wait(now, 0);
    redraw_();
    nextHousekeeping_ = hostNow() + housekeepingInterval;
}

void HostClock::keepUp(pc::Ticks now) {
    // Host time past where machine time had got to is made up within this step only when it is
    // short; longer, the host was stopped, and it is dropped before the step is timed.
    dropLostTime(reached_);
    reached_ = std::max(reached_, now);
    pc::Ticks host = hostNow();
    if (host >= nextHousekeeping_) {
        housekeeping(now);
        host = hostNow();
    }
    // A busy loop takes its real time: wait (watching for input) until the host catches up.
    while (now > host + allowedLead) {
        if (time_.wait(now, nanosecondsOfTicks(now - host))) break;
        host = hostNow();
    }
}

pc::Ticks HostClock::idleUntil(pc::Ticks now, pc::Ticks next) {
    const pc::Ticks idleFrom = hostNow();
    for (;;) {
        redraw_();  // also lets the panel's activity lights go out while nothing happens
        const pc::Ticks host = hostNow();
        nextHousekeeping_ = host + housekeepingInterval;
        if (next != pc::never && host >= next) {
            // Woken late for the next event: it runs at its own time, the lateness is lost.
            const pc::Ticks resume = std::max(now, next);
            dropLostTime(resume);
            return resume;
        }
        const pc::Ticks redraw =
            host - idleFrom < soonAfterActivity ? idleRedrawSoon : idleRedrawLater;
        const pc::Ticks wait = next == pc::never ? redraw : std::min(redraw, next - host);
        if (time_.wait(std::max(now, host), nanosecondsOfTicks(wait))) {
            const pc::Ticks resume = std::max(now, std::min(hostNow(), next));
            dropLostTime(resume);
            return resume;
        }
    }
}

}  // namespace host
