#include "tu/frequency_tracker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include <liquid/liquid.h>

namespace tu {

namespace {
constexpr unsigned fftSize = 512;
constexpr int updateEvery = 4 * fftSize;  // samples
constexpr float averaging = 0.25f;        // weight of each update's spectrum in the running average
constexpr double presentOverNoise = 3.0;  // a pair's score this far above noise is a signal
constexpr double jumpWhenBetterBy = 2.0;
constexpr int jumpAfterUpdates = 2;
constexpr int keptWithoutBothFor = 12;  // updates (3 s) that a followed pair may show one tone
constexpr double fadedShare = 0.003;    // the weaker tone's share in a pair already followed
constexpr double keyedAgainstStrongest = 0.25;
constexpr unsigned settleUpdates = 3;
constexpr double cleanFloor = 0.01;  // of the strongest pair's score: what counts as a tone
constexpr double followGain = 0.4;   // of the way to a new estimate nearby, each update
constexpr double keptGain = 0.15;    // the same, for the keyed pair followed while it is there
}  // namespace

FrequencyTracker::FrequencyTracker(const TrackerSettings& settings)
    : settings_(settings),
      frame_(fftSize),
      transform_(fftSize),
      window_(fftSize),
      plan_(fft_create_plan(fftSize, frame_.data(), transform_.data(), LIQUID_FFT_FORWARD, 0)),
      average_(fftSize / 2),
      lowHz_(settings.lowHz),
      locked_(!settings.searchAll) {
    for (std::size_t i = 0; i < fftSize; ++i)
        window_[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / fftSize));
}

FrequencyTracker::~FrequencyTracker() {
    fft_destroy_plan(plan_);
}

void FrequencyTracker::push(std::span<const float> samples) {
    // Of every update's samples, the first transform's worth goes into the spectrum: the
    // average over the updates needs no more, and costs half as much.
    while (!samples.empty()) {
        const std::size_t n =
            std::min(samples.size(), static_cast<std::size_t>(updateEvery - sinceUpdate_));
        for (std::size_t i = 0; i < n && framed_ < fftSize; ++i, ++framed_)
            frame_[framed_] = samples[i] * window_[framed_];
        sinceUpdate_ += static_cast<int>(n);
        samples = samples.subspan(n);
        if (sinceUpdate_ == updateEvery) {
            sinceUpdate_ = 0;
            framed_ = 0;
            update();
        }
    }
}

void FrequencyTracker::update() {
    fft_execute(plan_);
    for (std::size_t i = 0; i < average_.size(); ++i) {
        const float fresh = std::norm(transform_[i]);
        average_[i] = averaged_ ? average_[i] + averaging * (fresh - average_[i]) : fresh;
    }
    averaged_ = true;
    const PowerSpectrum spectrum(average_, static_cast<double>(settings_.rate) / fftSize);
    PairSearch search;
    search.shiftHz = settings_.shiftHz;
    search.halfWidthHz = settings_.halfWidthHz;
    search.markIsLow = settings_.markIsLow;
    const double width = 2 * search.halfWidthHz;
    // The noise floor changes slowly: it is measured on every fourth update.
    if (updates_++ % 4 == 0)
        noisePerBand_ = spectrum.medianBand(200, std::min(3800.0, spectrum.topHz() - 100), width);
    search.noisePerBand = noisePerBand_;
    // Noise alone gives each band that power: a pair must stand well above it.
    double present = presentOverNoise * 4 * search.noisePerBand;

    // Whether a pair's two tones are both there: a keyed signal, not a carrier or a lone tone.
    PairSearch both = search;
    both.bothTones = true;
    const auto keyedAt = [&](double lowHz) { return pairScore(spectrum, lowHz, both) > present; };
    // Nearby: within the range of the set pair, or close to the pair followed in a whole search.
    const double centre = settings_.searchAll ? lowHz_ : settings_.lowHz;
    const double reach = settings_.searchAll ? search.halfWidthHz : settings_.rangeHz;
    search.lowestHz = centre - reach;
    search.highestHz = centre + reach;
    // Where there is next to no noise (a clean recording), leakage is not a tone either.
    present = std::max(present, cleanFloor * findStrongestPair(spectrum, search).score);
    if (!keyed_) {
        // Seen in two updates in a row: not a click or the onset of a tone.
        both.lowestHz = search.lowestHz;
        both.highestHz = search.highestHz;
        keyedSeen_ =
            locked_ && findStrongestPair(spectrum, both).score > present ? keyedSeen_ + 1 : 0;
        keyed_ = keyedSeen_ >= 2;
    }
    // Once a keyed pair is followed, it is kept while it is there: a stronger signal or a
    // carrier beside it cannot pull the tracker away.
    PairSearch here = search;
    here.lowestHz = lowHz_ - search.halfWidthHz;
    here.highestHz = lowHz_ + search.halfWidthHz;
    const PairFound atHere = findStrongestPair(spectrum, here);
    // The pair followed may have one tone well down for a while (a selective fade).
    PairSearch faded = both;
    faded.weakestShare = fadedShare;
    sinceKeyedHere_ = pairScore(spectrum, atHere.lowHz, faded) > present ? 0 : sinceKeyedHere_ + 1;
    // Kept while it is there and has shown both tones lately (a tone may fade for a while).
    bool keptHere =
        keyed_ && locked_ && atHere.score > present && sinceKeyedHere_ < keptWithoutBothFor;
    if (keptHere) {
        // Unless a pair elsewhere in range keys far more plainly, update after update: before
        // ours keyed, the tracker took a neighbour's tone and an edge of ours for a pair.
        both.lowestHz = search.lowestHz;
        both.highestHz = search.highestHz;
        const PairFound keyed = findStrongestPair(spectrum, both);
        const bool plainer =
            std::abs(keyed.lowHz - lowHz_) > width && keyed.score > present &&
            keyed.score > 2 * pairScore(spectrum, atHere.lowHz, both) &&
            keyed.score >= keyedAgainstStrongest * findStrongestPair(spectrum, search).score;
        plainerFor_ = plainer ? plainerFor_ + 1 : 0;
        if (plainerFor_ >= jumpAfterUpdates) keptHere = false;
    }
    absentFor_ = keptHere ? 0 : absentFor_ + 1;
    PairFound near = findStrongestPair(spectrum, keptHere ? here : search);
    // Kept, it moves only to where both tones stand: a tone faded down holds it where it is,
    // and a neighbour's tone beside one of ours does not draw it away bit by bit.
    if (keptHere && !keyedAt(near.lowHz)) near.score = 0;
    if (keyed_ && !keptHere) {
        // A keyed signal once found, only a keyed pair is moved to: the strongest in range,
        // placed as any pair is.
        both.lowestHz = search.lowestHz;
        both.highestHz = search.highestHz;
        const PairFound keyed = findStrongestPair(spectrum, both);
        PairSearch there = search;
        there.lowestHz = keyed.lowHz - search.halfWidthHz;
        there.highestHz = keyed.lowHz + search.halfWidthHz;
        near = findStrongestPair(spectrum, there);
        // A keyed pair far weaker than what else is in range is made of the edges of tones.
        const double strongest = findStrongestPair(spectrum, search).score;
        if (keyed.score <= present || keyed.score < keyedAgainstStrongest * strongest)
            near.score = 0;
    }

    if (settings_.searchAll) {
        search.lowestHz = settings_.lowestHz;
        search.highestHz = settings_.highestHz;
        const PairFound anywhere = findStrongestPair(spectrum, search);
        const bool elsewhere = std::abs(anywhere.lowHz - lowHz_) > width;
        const bool mayJump = !keyed_ || (absentFor_ >= jumpAfterUpdates && keyedAt(anywhere.lowHz));
        if (!locked_ || !elsewhere || !mayJump) {
            betterElsewhere_ = 0;
        } else if (anywhere.score > jumpWhenBetterBy * near.score) {
            ++betterElsewhere_;
        } else {
            betterElsewhere_ = 0;
        }
        if (anywhere.score > present && anywhere.score > 0 &&
            (!locked_ || betterElsewhere_ >= jumpAfterUpdates)) {
            lowHz_ = anywhere.lowHz;
            locked_ = true;
            betterElsewhere_ = 0;
            return;
        }
    }
    // Digital silence has no noise floor: nothing in it is a pair.
    // A few updates first: the spectrum of one frame is too rough to tell a mark from a space.
    if (updates_ < settleUpdates || !locked_ || near.score <= present || near.score <= 0) return;
    const double step = near.lowHz - lowHz_;
    lowHz_ +=
        std::abs(step) > search.halfWidthHz ? step : (keptHere ? keptGain : followGain) * step;
}

}  // namespace tu
