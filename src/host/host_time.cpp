/*
 * Both clocks read the same steady clock and differ in how they wait: one passes the wait to its
 * HostInput, which can end it early, the other sleeps the timeout out and reports no event.
 */
#include "host/host_time.h"

#include <chrono>
#include <thread>

#include "host/host_input.h"

namespace host {

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SteadyHostTime final : public HostTime {
  public:
    std::int64_t monotonicNs() const override { return steadyNs(); }
    bool wait(pc::Ticks, std::int64_t timeoutNs) override {
        // A zero or negative timeout does not block here.
        std::this_thread::sleep_for(std::chrono::nanoseconds(timeoutNs));
        return false;
    }
};

}  // namespace

std::int64_t InputHostTime::monotonicNs() const {
    return steadyNs();
}

bool InputHostTime::wait(pc::Ticks now, std::int64_t timeoutNs) {
    return input_.watch(now, timeoutNs);
}

const HostTime& steadyHostTime() {
    static const SteadyHostTime time;
    return time;
}

}  // namespace host
