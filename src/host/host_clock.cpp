#include "host/host_clock.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {
constexpr pc::Ticks housekeepingInterval = pc::ticksPerSecond / 100;  // 10 ms
constexpr pc::Ticks allowedLead = pc::ticksPerSecond / 1000;          // 1 ms
constexpr pc::Ticks panelRefresh = pc::ticksPerSecond / 5;
constexpr long long ticksPerNanosecondTimes1000 = pc::ticksPerSecond / 1'000'000;  // per µs

long long toNanoseconds(pc::Ticks ticks) {
    return ticks * 1000 / ticksPerNanosecondTimes1000;
}
}  // namespace

HostClock::HostClock(HostInput& input, std::function<void()> redraw)
    : input_(input), redraw_(std::move(redraw)) {}

pc::Ticks HostClock::hostNow() const {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    return ns * ticksPerNanosecondTimes1000 / 1000;
}

void HostClock::housekeeping(pc::Ticks now) {
    input_.watch(now, 0);
    redraw_();
    nextHousekeeping_ = hostNow() + housekeepingInterval;
}

void HostClock::keepUp(pc::Ticks now) {
    pc::Ticks host = hostNow();
    if (host >= nextHousekeeping_) housekeeping(now);
    // A busy loop takes its real time: wait (watching for input) until the host catches up.
    while (now > host + allowedLead) {
        if (input_.watch(now, toNanoseconds(now - host))) break;
        host = hostNow();
    }
}

pc::Ticks HostClock::idleUntil(pc::Ticks now, pc::Ticks next) {
    for (;;) {
        redraw_();  // also lets the panel's activity lights go out while nothing happens
        nextHousekeeping_ = hostNow() + housekeepingInterval;
        const pc::Ticks host = hostNow();
        if (next != pc::never && host >= next) return std::max(now, next);
        const pc::Ticks wait =
            next == pc::never ? panelRefresh : std::min(panelRefresh, next - host);
        if (input_.watch(std::max(now, host), toNanoseconds(wait))) {
            return std::max(now, std::min(hostNow(), next));
        }
    }
}

}  // namespace host
