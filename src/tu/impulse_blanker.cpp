#include "tu/impulse_blanker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tu {

namespace {
// A run whose power varies less than this (its standard deviation over its mean) is a
// carrier; a crash's noise varies about as much as its mean.
constexpr double steadySpread = 0.3;
}  // namespace

ImpulseBlanker::ImpulseBlanker(const BlankerSettings& settings) : settings_(settings) {
    setRate(1000);
}

void ImpulseBlanker::setRate(double samplesPerSecond) {
    above_ = std::pow(10.0, settings_.thresholdDb / 10);
    // In balance, the floor is crossed upward by the quantile's share of the samples.
    const double q = settings_.floorQuantile;
    fall_ = std::pow(10.0, settings_.floorDbPerSecond / 10 / samplesPerSecond);
    rise_ = std::pow(fall_, q / (1 - q));
    const auto samples = [&](double seconds) {
        return std::max(1, static_cast<int>(std::lround(seconds * samplesPerSecond)));
    };
    hangSamples_ = samples(settings_.hangSeconds);
    longestCrash_ = samples(settings_.longestCrashSeconds);
    steadyAfter_ = samples(settings_.steadySeconds);
    floor_ = 0;
    hang_ = run_ = 0;
    runPower_ = runSquares_ = 0;
    runPowers_.clear();
    runPowers_.reserve(static_cast<std::size_t>(longestCrash_) + 1);
    passing_ = false;
    settling_ = 0;
    silentRun_ = 0;
    sinceSilence_ = 0;
    quietFor_ = 0;
}

std::complex<float> ImpulseBlanker::passInRun(std::complex<float> sample, double power) {
    if (floor_ == 0) floor_ = std::max(power, lowestFloor);
    if (passing_) {
        // The floor has followed the rise, or the power is back down where the rise began:
        // crashes in a row, longer together than one, are no new floor, and the next crash is
        // blanked again.
        quietFor_ = power > above_ * floorBeforeRise_ ? 0 : quietFor_ + 1;
        if (floor_ >= risenTo_ || quietFor_ >= hangSamples_) passing_ = false;
    }
    if (power > above_ * floor_ && !passing_) {
        if (silentRun_ >= hangSamples_ && sinceSilence_ <= hangSamples_) {
            // Out of digital silence (a recording made by software, between its overs too): no
            // crash comes from there, and the carrier's first bits are its first character's.
            // The level it rises to is the mean over its first `steadySeconds`: its first samples,
            // still rising, would let the floor overtake them within the over and blank the carrier
            // there.
            passing_ = true;
            risenTo_ = std::numeric_limits<double>::infinity();
            settling_ = steadyAfter_;
            run_ = 0;
            runPower_ = runSquares_ = 0;
            runPowers_.clear();
            floorBeforeRise_ = floor_;
            quietFor_ = 0;
        } else {
            hang_ = hangSamples_ + 1;
        }
    }
    if (power <= silentPower) {
        // (counted up to the hang's length: all the rule above asks)
        silentRun_ = sinceSilence_ == 0 ? std::min(silentRun_ + 1, hangSamples_) : 1;
        sinceSilence_ = 0;
    } else {
        ++sinceSilence_;
    }
    if (settling_ > 0) {
        ++run_;
        runPower_ += power;
        if (--settling_ == 0) {
            risenTo_ = runPower_ / run_;
            run_ = 0;
            runPower_ = 0;
        }
    }
    if (hang_ == 0) {
        followFloor(power);
        return sample;
    }
    --hang_;
    ++run_;
    runPower_ += power;
    runSquares_ += power * power;
    runPowers_.push_back(power);
    const double mean = runPower_ / run_;
    const double spread = std::sqrt(std::max(0.0, runSquares_ / run_ - mean * mean));
    if (run_ > longestCrash_ || (run_ >= steadyAfter_ && spread < steadySpread * mean)) {
        // No crash: the signal's own level has risen. It passes while the floor follows, up to
        // the run's median power: a crash within the rise (its first milliseconds) would lift
        // the mean far over the signal's level, where the floor never comes.
        passing_ = true;
        const auto middle = runPowers_.begin() + static_cast<std::ptrdiff_t>(runPowers_.size() / 2);
        std::nth_element(runPowers_.begin(), middle, runPowers_.end());
        risenTo_ = *middle;
        floorBeforeRise_ = floor_;
        quietFor_ = 0;
        hang_ = 0;
    }
    if (hang_ == 0) {
        run_ = 0;
        runPower_ = runSquares_ = 0;
        runPowers_.clear();
    }
    return passing_ ? sample : 0;
}

}  // namespace tu
