#include "tu/tone_front_end.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {

constexpr double lookaheadSeconds = 0.5;

TrackerSettings trackerSettings(const FrontEndSettings& s) {
    TrackerSettings t;
    t.shiftHz = s.shiftHz;
    t.lowHz = s.reverse ? s.markHz - s.shiftHz : s.markHz;
    t.searchAll = s.autoMark;
    // Marks from 300 to 3000 Hz: the lower tone is the mark, or reversed the space below it.
    t.lowestHz = s.reverse ? 300 - s.shiftHz : 300;
    t.highestHz = s.reverse ? 3000 - s.shiftHz : 3000;
    t.lowestHz = std::max(t.lowestHz, 100.0);
    t.rangeHz = s.afc ? s.afcRangeHz : 0;
    t.markIsLow = !s.reverse;
    t.rate = s.rate;
    return t;
}

}  // namespace

ToneFrontEnd::ToneFrontEnd(const FrontEndSettings& settings)
    : settings_(settings),
      tracker_(trackerSettings(settings)),
      delayLine_(static_cast<std::size_t>(lookaheadSeconds * settings.rate)) {
    setBitLength(static_cast<int>(std::lround(settings.rate / 45.0)));
}

void ToneFrontEnd::setBitLength(int samples) {
    bitLength_ = samples;
    const double lowHz = tracker_.lowHz();
    const double shift = settings_.shiftHz;
    const double nyquist = settings_.rate / 2.0;
    const auto make = [&](double hz) {
        return std::make_unique<ToneCorrelator>(std::clamp(hz, 50.0, nyquist - 50), settings_.rate,
                                                samples);
    };
    low_ = make(lowHz);
    high_ = make(lowHz + shift);
    below_ = make(lowHz - shift);
    above_ = make(lowHz + 2 * shift);
    tunedLowHz_ = lowHz;
}

void ToneFrontEnd::retune() {
    const double lowHz = tracker_.lowHz();
    if (lowHz == tunedLowHz_) return;
    const double shift = settings_.shiftHz;
    const double nyquist = settings_.rate / 2.0;
    const auto tune = [&](ToneCorrelator& c, double hz) {
        c.setFrequency(std::clamp(hz, 50.0, nyquist - 50));
    };
    tune(*low_, lowHz);
    tune(*high_, lowHz + shift);
    tune(*below_, lowHz - shift);
    tune(*above_, lowHz + 2 * shift);
    tunedLowHz_ = lowHz;
}

void ToneFrontEnd::push(float sample, std::vector<ToneSample>& out) {
    if (settings_.afc || settings_.autoMark) tracker_.push(sample);
    const float delayed = delayLine_[delayNext_];
    delayLine_[delayNext_] = sample;
    if (++delayNext_ == delayLine_.size()) delayNext_ = 0;
    if (delayFilled_ < delayLine_.size()) {
        ++delayFilled_;
        return;
    }
    if (++sinceRetune_ >= 64) {
        sinceRetune_ = 0;
        retune();
    }
    const float low = low_->push(delayed);
    const float high = high_->push(delayed);
    const float below = below_->push(delayed);
    const float above = above_->push(delayed);
    ToneSample s;
    s.mark = settings_.reverse ? high : low;
    s.space = settings_.reverse ? low : high;
    s.noise = 0.5f * (below * below + above * above);
    out.push_back(s);
}

double ToneFrontEnd::markHz() const {
    return settings_.reverse ? tunedLowHz_ + settings_.shiftHz : tunedLowHz_;
}

double ToneFrontEnd::spaceHz() const {
    return settings_.reverse ? tunedLowHz_ : tunedLowHz_ + settings_.shiftHz;
}

}  // namespace tu
