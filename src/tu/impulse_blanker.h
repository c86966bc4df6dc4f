#pragma once
#include <algorithm>
#include <bit>
#include <complex>
#include <cstdint>
#include <vector>

namespace tu {

struct BlankerSettings {
    // A sample this far above the floor belongs to an impulse (a static crash).
    double thresholdDb = 10;
    // The floor is this quantile of the power: above the space bits of a signal whose space
    // tone is faded down, so that its mark bits are no impulses.
    double floorQuantile = 0.9;
    // How fast the floor falls after the power (it rises faster, by the quantile).
    double floorDbPerSecond = 20;
    // Blanking goes on this long after the last sample above the threshold: a crash's own
    // noise dips below it now and then.
    double hangSeconds = 0.004;
    // A rise that lasts longer than a crash is no crash (a carrier keyed up, a fade ending),
    // nor is one whose power holds steady for `steadySeconds`, as a carrier's does and a
    // crash's noise does not: it passes while the floor follows it up.
    double longestCrashSeconds = 0.05;
    double steadySeconds = 0.008;
};

// Silences static crashes in the mixed-down signal before the narrow tone filters, which would
// stretch a crash of a few milliseconds over a bit and more, and carry its energy into every
// level and noise estimate after them. It estimates the floor of the signal's power (a high
// quantile of it, tracked in steps of fixed ratios, which a short crash hardly moves) and
// blanks the samples that stand far above it: the threshold is set by the floor, not by the
// signal's peaks.
class ImpulseBlanker {
  public:
    explicit ImpulseBlanker(const BlankerSettings& settings = {});

    // The rate of the samples to come; the floor is found afresh.
    void setRate(double samplesPerSecond);
    // The sample, or silence where it belongs to an impulse. Most samples are neither in nor
    // at the start of a run: they only move the floor, here, where the filters can run
    // alongside.
    std::complex<float> pass(std::complex<float> sample) {
        const double power = std::norm(sample);
        if (floor_ == 0 || passing_ || hang_ != 0 || power > above_ * floor_ ||
            power <= silentPower)
            return passInRun(sample, power);
        ++sinceSilence_;
        followFloor(power);
        return sample;
    }

    double floorPower() const { return floor_; }

  private:
    // The floor never falls below this: silence in the input must not make every later sample
    // an impulse.
    static constexpr double lowestFloor = 1e-20;
    // A sample of at most this power is digital silence: far below the quantisation noise of a
    // 16-bit recording (about 1e-10).
    static constexpr double silentPower = 1e-15;

    std::complex<float> passInRun(std::complex<float> sample, double power);
    // The floor a step up towards a sample over it, or down. (Both steps taken and one picked
    // by a mask of its bits: within noise a branch on which would be taken as often as not, and
    // a pick by index goes through memory, on the path from one sample's floor to the next.)
    void followFloor(double power) {
        const auto up = std::bit_cast<std::uint64_t>(floor_ * rise_);
        const auto down = std::bit_cast<std::uint64_t>(floor_ / fall_);
        const std::uint64_t rising = -static_cast<std::uint64_t>(power > floor_);
        floor_ = std::max(lowestFloor, std::bit_cast<double>((up & rising) | (down & ~rising)));
    }

    BlankerSettings settings_;
    double above_ = 10;           // the threshold, as a ratio of powers
    double rise_ = 1, fall_ = 1;  // the floor's steps per sample, as ratios
    int hangSamples_ = 0;
    int longestCrash_ = 0;
    int steadyAfter_ = 0;
    double floor_ = 0;
    int hang_ = 0;  // samples still to blank
    // The samples blanked in a row, the sums of their powers and squared powers, and the
    // powers.
    int run_ = 0;
    double runPower_ = 0, runSquares_ = 0;
    std::vector<double> runPowers_;
    // A rise found to be no crash, to this power: it passes until the floor has followed it, or
    // until it has gone.
    bool passing_ = false;
    int settling_ = 0;  // samples still to take into the level of a rise out of silence
    // The last run of digital silence, in samples, and the samples since it ended: a carrier
    // keyed out of silence takes a few samples through the decimator to cross the threshold,
    // and passes if it does so within the hang's length of the silence.
    int silentRun_ = 0;
    std::int64_t sinceSilence_ = 0;
    double risenTo_ = 0;
    // The floor as that rise began, and the samples in a row since that were no rise over it.
    double floorBeforeRise_ = 0;
    int quietFor_ = 0;
};

}  // namespace tu
