#include "app/virtual_time_stop.h"

#include <atomic>
#include <csignal>

#include "safety/crash_handlers.h"

namespace app {

namespace {

std::atomic<int> caughtSignal{0};  // lock-free: the handlers may run at once on two threads

// A second signal is the user insisting (the run may be held up): it ends the process at once,
// as it would without the handler, the transmitters released first.
void noteStopSignal(int number) {
    int none = 0;
    if (!caughtSignal.compare_exchange_strong(none, number)) safety::endNow(number);
}

}  // namespace

void VirtualTimeStop::installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    action.sa_flags = SA_RESTART;  // a write to the log in progress goes on
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT})
        sigaction(number, &action, nullptr);
}

pc::Ticks VirtualTimeStop::nextEventTime() const {
    return caughtSignal != 0 ? 0 : pc::never;  // due at once
}

void VirtualTimeStop::runEvent(pc::Machine& machine) {
    stopSignal_ = caughtSignal;
    machine.stop();
}

}  // namespace app
