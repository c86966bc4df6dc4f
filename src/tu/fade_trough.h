#pragma once

namespace tu {

// Tells a fade's trough from steady noise: within an over, the SNR around a start at least
// `depthDb` under the peak that the over's characters showed lately. A fade takes a signal down and
// back over seconds while the sender keys on: there the starts the hunt finds are noise's, and a
// regular sender's characters still come where its stream puts them. The peak decays by
// `decayDbPerSecond`, so that a level long past says nothing of a trough now, and noise whose SNR
// wanders a little never shows one.
struct FadeTroughSettings {
    double depthDb = 6;
    double decayDbPerSecond = 1;
};

class FadeTrough {
  public:
    FadeTrough() = default;
    explicit FadeTrough(const FadeTroughSettings& settings) : settings_(settings) {}

    // Whether a start at `seconds` (the over's time) whose span shows `snrDb` lies in a trough.
    bool holds(double snrDb, double seconds) const;
    // A character was delivered at `seconds` with `snrDb` around it.
    void delivered(double snrDb, double seconds);
    // A new over: nothing is known of its levels.
    void forget() { known_ = false; }

  private:
    double peakAt(double seconds) const;

    FadeTroughSettings settings_;
    bool known_ = false;
    double peakDb_ = 0, peakSeconds_ = 0;
};

}  // namespace tu
