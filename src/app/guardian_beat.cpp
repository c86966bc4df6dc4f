#include "app/guardian_beat.h"

#include <utility>

#include "safety/guardian.h"

namespace app {

GuardianBeat::GuardianBeat(std::function<void(pc::Ticks)> released)
    : released_(std::move(released)) {}

void GuardianBeat::runEvent(pc::Machine& machine) {
    next_ = machine.now() + interval;
    if (safety::heartbeat() && released_) released_(machine.now());
}

}  // namespace app
