/*
 * Each event sets the next one an interval after the current machine time, then beats and passes
 * the answer on.
 */
#include "app/guardian_beat.h"

#include <utility>

#include "safety/guardian.h"

namespace app {

GuardianBeat::GuardianBeat(Beat beat) : beat_(std::move(beat)) {}

void GuardianBeat::runEvent(pc::Machine& machine) {
    next_ = machine.now() + interval;
    const bool released = safety::heartbeat();
    if (beat_) beat_(machine.now(), released);
}

}  // namespace app
