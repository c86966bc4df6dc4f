#include "tu/stream_timing_loop.h"

namespace tu {

StreamTimingLoop::StreamTimingLoop(double bandwidth, double damping) {
    // The discrete loop filter's gains for a loop of this noise bandwidth (per update) and
    // damping, one update a character.
    const double theta = bandwidth / (damping + 1 / (4 * damping));
    const double d = 1 + 2 * damping * theta + theta * theta;
    proportional_ = 4 * damping * theta / d;
    integral_ = 4 * theta * theta / d;
}

double StreamTimingLoop::correct(double due, double found) {
    const double error = found - due;
    if (period_) *period_ += integral_ * error;
    return due + proportional_ * error;
}

}  // namespace tu
