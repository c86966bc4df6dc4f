/*
 * Tracks an SNR peak that falls linearly with time, and calls a start a trough when it lies far
 * enough under it.
 */
#include "tu/fade_trough.h"

namespace tu {

double FadeTrough::peakAt(double seconds) const {
    return peakDb_ - settings_.decayDbPerSecond * (seconds - peakSeconds_);
}

bool FadeTrough::holds(double snrDb, double seconds) const {
    return known_ && snrDb < peakAt(seconds) - settings_.depthDb;
}

// With default decay, a 20 dB peak counts as 15 after five seconds, so 16 dB then replaces it.
void FadeTrough::delivered(double snrDb, double seconds) {
    if (known_ && snrDb < peakAt(seconds)) return;
    peakDb_ = snrDb;
    peakSeconds_ = seconds;
    known_ = true;
}

}  // namespace tu
