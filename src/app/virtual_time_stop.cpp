#include "app/virtual_time_stop.h"

#include <csignal>

#include "safety/keying_registry.h"

namespace app {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

// A second signal is the user insisting (the run may be held up): it ends the process at once,
// as it would without the handler, the transmitters released first.
void noteStopSignal(int number) {
    if (caughtSignal == 0) {
        caughtSignal = number;
        return;
    }
    safety::releaseAllAtCrash();
    std::signal(number, SIG_DFL);
    std::raise(number);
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
