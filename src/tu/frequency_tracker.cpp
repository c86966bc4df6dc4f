#include "tu/frequency_tracker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include <cstring>

namespace tu {

namespace {
constexpr unsigned fftSize = 512;
constexpr float averaging = 0.25f;  // weight of each update's spectrum in the running average
constexpr int framesAnUpdate = 4;
static_assert(FrequencyTracker::updateEvery == framesAnUpdate * static_cast<int>(fftSize));
// The weight of each transform in the average that tells a keyed pair from voice: over a second
// or so, in which voice's harmonics glide across the band around the pair.
constexpr float keyingAveraging = 1.0f / 4;
constexpr int keyingEvery = 4;            // of the frames: the first of each update is transformed
constexpr double presentOverNoise = 3.0;  // a pair's score this far above noise is a signal
constexpr double jumpWhenBetterBy = 2.0;
constexpr int jumpAfterUpdates = 2;
constexpr int keptWithoutBothFor = 12;  // updates (3 s) that a followed pair may show one tone
constexpr double fadedShare = 0.003;    // the weaker tone's share in a pair already followed
constexpr double keyedAgainstStrongest = 0.25;
constexpr unsigned settleUpdates = 3;
constexpr double cleanFloor = 0.01;  // of the strongest pair's score: what counts as a tone
// How plainly a pair must stand alone in the spectrum (pairStandsAlone) to be followed.
constexpr double aloneToFollow = 3.0;
// How the tones of a pair not yet followed must key (keysAt): their powers correlated less than
// this, or one a steady tone (varying less than this share) with the other under a share of it.
constexpr double keyingCorrelation = -0.2;
// Where a lone tone does not count (the shift is being found from the keying, and is then kept
// for good), a whole second must show the tones alternating plainly: over a second, a mark
// idling beside noise gives down to about -0.3, a keyed signal -0.6 at -5 dB.
constexpr double plainKeyingCorrelation = -0.4;
constexpr double steadySpread = 0.5;
constexpr double loneOtherShare = 0.1;
// The shifts a search for the shift as well tries, and the highest tone it takes.
constexpr double searchedShifts[] = {170, 425, 850};
constexpr double highestSearchedHz = 3500;
constexpr double followGain = 0.4;  // of the way to a new estimate nearby, each update
constexpr double keptGain = 0.15;   // the same, for the keyed pair followed while it is there
}  // namespace

FrequencyTracker::FrequencyTracker(const TrackerSettings& settings)
    : settings_(settings),
      transform_(fftSize),
      window_(fftSize),
      power_(fftSize / 2),
      fresh_(fftSize / 2),
      average_(fftSize / 2),
      keying_(fftSize / 2),
      recent_(static_cast<std::size_t>(settings.rate)),
      lowHz_(settings.lowHz),
      shiftHz_(settings.shiftHz),
      locked_(!settings.searchAll) {
    if (settings.searchAll) measures_.front().second = standsAlone_ = 0;
    for (std::size_t i = 0; i < fftSize; ++i)
        window_[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / fftSize));
}

FrequencyTracker::~FrequencyTracker() = default;

void FrequencyTracker::push(std::span<const float> samples) {
    while (!samples.empty()) {
        // The rest of this frame, or of the input; only the frames transformed are windowed.
        const std::size_t n = std::min(samples.size(), fftSize - framed_);
        remember(samples.first(n));
        if (frames_ % keyingEvery == 0) {
            float* const frame = transform_.input().data() + framed_;
            const float* const window = window_.data() + framed_;
            for (std::size_t i = 0; i < n; ++i)
                frame[i] = samples[i] * window[i];
        }
        samples = samples.subspan(n);
        pushed_ += static_cast<std::int64_t>(n);
        framed_ += n;
        if (framed_ < fftSize) break;
        framed_ = 0;
        if (frames_ % keyingEvery == 0) transform();
        if (++frames_ == framesAnUpdate) {
            frames_ = 0;
            update();
        }
    }
}

void FrequencyTracker::remember(std::span<const float> samples) {
    // The last second, in a ring: at most two copies however the input is cut.
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), recent_.size() - recentAt_);
        std::memcpy(recent_.data() + recentAt_, samples.data(), n * sizeof(float));
        recentAt_ = (recentAt_ + n) % recent_.size();
        recentFilled_ = std::min(recentFilled_ + n, recent_.size());
        samples = samples.subspan(n);
    }
}

bool FrequencyTracker::keysAt(double lowHz, bool loneMark) const {
    // The two tones' powers over short frames of the last second: an FSK signal holds one
    // while the other is off (their powers anti-correlated), or idles on a steady mark; a
    // neighbour's tone beside one of ours, or voice's harmonics, do neither.
    constexpr std::size_t frame = 128;  // shorter than a bit at 45 baud
    const std::size_t frames = recentFilled_ / frame;
    // (the latest samples: the oldest held is at recentAt_ once the second is full)
    const std::size_t first = recentFilled_ < recent_.size() ? 0 : recentAt_;
    std::vector<double> low(frames), high(frames);
    const double w = 2 * std::numbers::pi / settings_.rate;
    const std::complex<double> lowStep = std::polar(1.0, -w * lowHz);
    const std::complex<double> highStep = std::polar(1.0, -w * (lowHz + shiftHz_));
    for (std::size_t f = 0; f < frames; ++f) {
        // Each frame's power does not depend on the phase it starts at.
        std::complex<double> a, b, lowTurn{1, 0}, highTurn{1, 0};
        for (std::size_t i = 0; i < frame; ++i) {
            const double x = recent_[(first + f * frame + i) % recent_.size()];
            a += x * lowTurn;
            b += x * highTurn;
            lowTurn *= lowStep;
            highTurn *= highStep;
        }
        low[f] = std::norm(a);
        high[f] = std::norm(b);
    }
    const auto mean = [&](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return sum / static_cast<double>(std::max<std::size_t>(1, v.size()));
    };
    const double ml = mean(low), mh = mean(high);
    double vl = 0, vh = 0, c = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        vl += (low[f] - ml) * (low[f] - ml);
        vh += (high[f] - mh) * (high[f] - mh);
        c += (low[f] - ml) * (high[f] - mh);
    }
    if (frames < 8) return false;
    if (!loneMark) {
        return recentFilled_ == recent_.size() && vl > 0 && vh > 0 &&
               c < plainKeyingCorrelation * std::sqrt(vl * vh);
    }
    if (vl > 0 && vh > 0 && c < keyingCorrelation * std::sqrt(vl * vh)) return true;
    // A steady lone tone, taken for a mark idling: next to nothing in the other. Only where the
    // pair has its mark: a lone tone is not the space of a pair beside it.
    const bool lowIsMark = settings_.markIsLow;
    const double tone = lowIsMark ? ml : mh, other = lowIsMark ? mh : ml;
    const double spread = std::sqrt((lowIsMark ? vl : vh) / static_cast<double>(frames));
    return tone > 0 && other < loneOtherShare * tone && spread < steadySpread * tone;
}

void FrequencyTracker::transform() {
    transform_.transform(power_);
    // Every transform goes into the slow average that tells a keyed pair from voice, and the
    // first of each update's into the pair's own average.
    for (std::size_t i = 0; i < keying_.size(); ++i) {
        const float fresh = power_[i];
        keying_[i] = keyingAveraged_ ? keying_[i] + keyingAveraging * (fresh - keying_[i]) : fresh;
        if (frames_ == 0) fresh_[i] = fresh;
    }
    keyingAveraged_ = true;
}

void FrequencyTracker::update() {
    for (std::size_t i = 0; i < average_.size(); ++i)
        average_[i] = averaged_ ? average_[i] + averaging * (fresh_[i] - average_[i]) : fresh_[i];
    averaged_ = true;
    const double binHz = static_cast<double>(settings_.rate) / fftSize;
    const PowerSpectrum spectrum(average_, binHz);
    if (settings_.searchAll || settings_.rangeHz > 0) follow(spectrum);
    // A whole search that has found nothing yet follows no pair: nothing there is a signal;
    // nor, until the next update, where the filters have just been moved to a new pair (unless
    // what they gave since is heard again: restateFrom).
    pairMeasure_ = locked_ ? pairStandsAlone(PowerSpectrum(keying_, binHz), lowHz_, shiftHz_) : 0;
    standsAlone_ = jumped_ ? 0 : pairMeasure_;
    jumped_ = false;
    measures_.emplace_back(pushed_, standsAlone_);
    nextMeasureFrom_ = measures_[1].first;
}

bool FrequencyTracker::settled() const {
    return !(settings_.searchAll || settings_.rangeHz > 0) || updates_ >= settleUpdates;
}

void FrequencyTracker::restateFrom(std::int64_t sample) {
    measures_.clear();
    measures_.emplace_back(sample, pairMeasure_);
}

double FrequencyTracker::standsAloneAt(std::int64_t sample) {
    // Asked for at every filter output: only a sample past the next update's looks further.
    if (sample < nextMeasureFrom_) return measures_.front().second;
    while (measures_.size() > 1 && measures_[1].first <= sample)
        measures_.pop_front();
    nextMeasureFrom_ = measures_.size() > 1 ? measures_[1].first : noMeasureYet;
    return measures_.front().second;
}

void FrequencyTracker::lockWithShift(const PowerSpectrum& spectrum, const PairSearch& search) {
    // Noise alone gives each band that power: both tones must stand well above it.
    const double present = presentOverNoise * 4 * search.noisePerBand;
    PairFound best;
    double bestShift = 0;
    for (const double shift : searchedShifts) {
        PairSearch both = search;
        both.shiftHz = shift;
        both.bothTones = true;
        both.highestHz = std::min(search.highestHz, highestSearchedHz - shift);
        const PairFound found = findStrongestPair(spectrum, both);
        if (found.score <= best.score || found.score <= present) continue;
        shiftHz_ = shift;  // as keysAt takes it
        if (!keysAt(found.lowHz, false)) continue;
        best = found;
        bestShift = shift;
    }
    // The strongest pair that keys, if it stands alone as an FSK signal's two tones do.
    shiftHz_ = settings_.shiftHz;
    if (bestShift == 0 || pairStandsAlone(spectrum, best.lowHz, bestShift) < aloneToFollow) return;
    shiftHz_ = bestShift;
    // Placed as any pair is: the product of the two tones leans towards the weaker one.
    PairSearch there = search;
    there.shiftHz = bestShift;
    there.lowestHz = best.lowHz - search.halfWidthHz;
    there.highestHz = best.lowHz + search.halfWidthHz;
    lowHz_ = findStrongestPair(spectrum, there).lowHz;
    locked_ = true;
    jumped_ = true;
    ++moves_;
}

void FrequencyTracker::follow(const PowerSpectrum& spectrum) {
    PairSearch search;
    search.shiftHz = shiftHz_;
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
        if (!locked_ && settings_.searchShifts) {
            // The shift as well: the pair that keys with both tones, whichever shift gives it.
            lockWithShift(spectrum, search);
            return;
        }
        if (anywhere.score > present && anywhere.score > 0 &&
            pairStandsAlone(spectrum, anywhere.lowHz, shiftHz_) >= aloneToFollow &&
            (!locked_ || betterElsewhere_ >= jumpAfterUpdates) && keysAt(anywhere.lowHz)) {
            lowHz_ = anywhere.lowHz;
            locked_ = true;
            jumped_ = true;
            ++moves_;
            betterElsewhere_ = 0;
            return;
        }
    }
    // Digital silence has no noise floor: nothing in it is a pair.
    // A few updates first: the spectrum of one frame is too rough to tell a mark from a space.
    if (updates_ < settleUpdates || !locked_ || near.score <= present || near.score <= 0) return;
    // Only to a pair that stands alone as an FSK signal's does: not to voice's harmonics.
    if (pairStandsAlone(spectrum, near.lowHz, shiftHz_) < aloneToFollow) return;
    const double step = near.lowHz - lowHz_;
    // Another pair is taken only if it keys as FSK does; drift of the one followed is not.
    if (std::abs(step) > search.halfWidthHz && !keysAt(near.lowHz)) return;
    jumped_ = settings_.searchAll && std::abs(step) > search.halfWidthHz;
    if (std::abs(step) > search.halfWidthHz) ++moves_;
    lowHz_ +=
        std::abs(step) > search.halfWidthHz ? step : (keptHere ? keptGain : followGain) * step;
}

}  // namespace tu
