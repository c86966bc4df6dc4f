#include "tu/frequency_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tu/pair_keying.h"

namespace tu {

namespace {
// Each update transforms one block at its start: the spectrum changes little within it.
constexpr unsigned blockSize = 512;
static_assert(FrequencyTracker::updateEvery % blockSize == 0);
constexpr float averaging = 0.25f;        // weight of each update's spectrum in the running average
constexpr double presentOverNoise = 3.0;  // a pair's score this far above noise is a signal
constexpr double jumpWhenBetterBy = 2.0;
constexpr int jumpAfterUpdates = 2;
constexpr int keyedAfterUpdates = 2;    // seen in two updates in a row: not a click or an onset
constexpr int keptWithoutBothFor = 12;  // updates (3 s) that a followed pair may show one tone
constexpr double fadedShare = 0.003;    // the weaker tone's share in a pair already followed
constexpr double keyedAgainstStrongest = 0.25;
constexpr unsigned settleUpdates = 3;
// In a whole search, a pair followed whose two tones stand there but has not keyed for this
// many updates (2 s) is let go and the search starts again: voice's harmonics key for a moment
// now and then, a keyed signal in nearly every update, down to -10 dB.
constexpr int letGoUnkeyedAfter = 8;
// A search takes a pair of both tones once it has keyed in this many of the updates from the
// one that found it, or lets it be after the last.
constexpr int foundAfterUpdates = 3;
constexpr int foundWithinUpdates = 8;
constexpr double cleanFloor = 0.01;  // of the strongest pair's score: what counts as a tone
// How plainly a pair must stand alone in the spectrum (pairStandsAlone) to be followed.
constexpr double aloneToFollow = 3.0;
constexpr double highestSearchedHz = 3500;  // the highest tone a search for the shift takes
constexpr double followGain = 0.4;          // of the way to a new estimate nearby, each update
constexpr double keptGain = 0.15;  // the same, for the keyed pair followed while it is there
// Where the two tones' powers stand further apart than this, the weaker has faded and the pair
// follows the stronger alone; closer, each tone is placed on its own (agreedStep).
constexpr double fadedApart = 4;
// The noise floor changes slowly: it is measured on every fourth update, over this band.
constexpr unsigned noiseEvery = 4;
constexpr double noiseLowestHz = 200, noiseHighestHz = 3800;
}  // namespace

// What one update's spectrum shows around the pair followed.
struct FrequencyTracker::Survey {
    const PowerSpectrum& spectrum;
    PairSearch nearby;  // the range nearby: the set pair's, or around the pair followed
    PairSearch keyed;   // the same, both tones asked for
    PairSearch here;    // within a tone's band of the pair followed
    double present;     // a pair's score above this is a signal
    double strongest;   // the strongest pair's score nearby
    PairFound atHere;
};

FrequencyTracker::FrequencyTracker(const TrackerSettings& settings, const InputRing& input)
    : FrequencyTracker(settings, input, input.end()) {}

FrequencyTracker::FrequencyTracker(const TrackerSettings& settings, const InputRing& input,
                                   std::int64_t origin)
    : settings_(settings),
      input_(input),
      origin_(origin),
      keying_(input),
      transform_(blockSize),
      window_(blockSize),
      fresh_(blockSize / 2),
      average_(blockSize / 2),
      state_(settings.searchAll ? State::searching : State::settling),
      lowHz_(settings.lowHz),
      shiftHz_(settings.shiftHz) {
    if (settings.searchAll) measures_.front().second = standsAlone_ = 0;
    for (std::size_t i = 0; i < blockSize; ++i)
        window_[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / blockSize));
}

void FrequencyTracker::catchUp(std::int64_t ringEnd) {
    const std::int64_t end = std::min(ringEnd, input_.end()) - origin_;
    while (taken_ < end) {
        const std::int64_t inUpdate = taken_ % updateEvery;
        const std::int64_t to =
            std::min(end, taken_ - inUpdate + (inUpdate < blockSize ? blockSize : updateEvery));
        if (inUpdate < blockSize) takeBlock(to);
        taken_ = to;
        if (to % updateEvery == blockSize) transformBlock();
        if (to % updateEvery == 0) update();
    }
}

void FrequencyTracker::takeBlock(std::int64_t end) {
    // Windowed as it comes into the transform's input.
    const auto at = static_cast<std::size_t>(taken_ % updateEvery);
    float* block = transform_.input().data() + at;
    const float* window = window_.data() + at;
    const auto [older, newer] = input_.runs(origin_ + taken_, origin_ + end);
    for (const std::span<const float> run : {older, newer}) {
        for (const float x : run)
            *block++ = x * *window++;
    }
}

void FrequencyTracker::transformBlock() {
    transform_.transform(fresh_);
}

void FrequencyTracker::update() {
    for (std::size_t i = 0; i < average_.size(); ++i)
        average_[i] = averaged_ ? average_[i] + averaging * (fresh_[i] - average_[i]) : fresh_[i];
    averaged_ = true;
    const PowerSpectrum spectrum(average_, static_cast<double>(settings_.rate) / blockSize);
    if (settings_.searchAll || settings_.rangeHz > 0) follow(spectrum);
    // A whole search that has found nothing yet follows no pair: nothing there is a signal;
    // nor, until the next update, where the filters have just been moved to a new pair (unless
    // what they gave since is heard again: restateFrom).
    pairMeasure_ = locked() ? pairStandsAlone(spectrum, lowHz_, shiftHz_) : 0;
    standsAlone_ = jumped_ ? 0 : pairMeasure_;
    jumped_ = false;
    measures_.emplace_back(taken_, standsAlone_);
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

bool FrequencyTracker::keysAt(double lowHz, bool loneMark) {
    return keying_.keys(origin_ + std::max<std::int64_t>(0, taken_ - settings_.rate),
                        origin_ + taken_, {lowHz, shiftHz_, settings_.markIsLow, settings_.rate},
                        loneMark);
}

bool FrequencyTracker::keyedHere() {
    if (!keyedHere_) keyedHere_ = keysAt(lowHz_);
    return *keyedHere_;
}

FrequencyTracker::Survey FrequencyTracker::survey(const PowerSpectrum& spectrum) {
    PairSearch search;
    search.shiftHz = shiftHz_;
    search.halfWidthHz = settings_.halfWidthHz;
    search.markIsLow = settings_.markIsLow;
    if (updates_++ % noiseEvery == 0) {
        noisePerBand_ =
            spectrum.medianBand(noiseLowestHz, std::min(noiseHighestHz, spectrum.topHz() - 100),
                                2 * search.halfWidthHz);
    }
    search.noisePerBand = noisePerBand_;
    // Nearby: within the range of the set pair, or close to the pair followed in a whole search.
    const double centre = settings_.searchAll ? lowHz_ : settings_.lowHz;
    const double reach = settings_.searchAll ? search.halfWidthHz : settings_.rangeHz;
    search.lowestHz = centre - reach;
    search.highestHz = centre + reach;
    PairSearch keyed = search;
    keyed.bothTones = true;
    PairSearch here = search;
    here.lowestHz = lowHz_ - search.halfWidthHz;
    here.highestHz = lowHz_ + search.halfWidthHz;
    const double strongest = findStrongestPair(spectrum, search).score;
    // Noise alone gives each band that power: a pair must stand well above it; and where there
    // is next to no noise (a clean recording), leakage is not a tone either.
    const double present =
        std::max(presentOverNoise * 4 * search.noisePerBand, cleanFloor * strongest);
    return {spectrum, search, keyed, here, present, strongest, findStrongestPair(spectrum, here)};
}

void FrequencyTracker::follow(const PowerSpectrum& spectrum) {
    const Survey s = survey(spectrum);
    // The pair followed may have one tone well down for a while (a selective fade).
    PairSearch faded = s.keyed;
    faded.weakestShare = fadedShare;
    sinceBothTones_ =
        pairScore(spectrum, s.atHere.lowHz, faded) > s.present ? 0 : sinceBothTones_ + 1;
    if (state_ == State::searching) {
        ++sinceLocked_;
        search(s);
        return;
    }
    keyedHere_.reset();
    if (settings_.searchAll) {
        sinceKeyed_ = keyedHere() ? 0 : sinceKeyed_ + 1;
        if (sinceKeyed_ >= letGoUnkeyedAfter && pairScore(spectrum, lowHz_, s.keyed) > s.present) {
            letGo();
            return;
        }
    }
    judge(s);
    const PairFound near = nearest(s);
    if (settings_.searchAll && moveElsewhere(s, near)) return;
    stepTo(s, near);
    // Small steps add up: the pair followed stays within the range of the set pair.
    if (!settings_.searchAll)
        lowHz_ = std::clamp(lowHz_, settings_.lowHz - settings_.rangeHz,
                            settings_.lowHz + settings_.rangeHz);
}

void FrequencyTracker::search(const Survey& s) {
    if (settings_.searchShifts) {
        // The shift as well: the pair that keys with both tones, whichever shift gives it.
        lockWithShift(s);
        return;
    }
    if (foundKeyed_ > 0) {
        confirmFound(s);
        return;
    }
    PairSearch all = s.nearby;
    all.lowestHz = settings_.lowestHz;
    all.highestHz = settings_.highestHz;
    const PairFound anywhere = findStrongestPair(s.spectrum, all);
    if (anywhere.score > s.present && anywhere.score > 0 &&
        pairStandsAlone(s.spectrum, anywhere.lowHz, shiftHz_) >= aloneToFollow &&
        keysAt(anywhere.lowHz)) {
        // Where one tone is far down, the keying test passes only now and then: such a pair
        // is taken at once, as voice's harmonics come in pairs of both tones.
        if (pairScore(s.spectrum, anywhere.lowHz, s.keyed) <= s.present) {
            moveTo(anywhere.lowHz);
            return;
        }
        foundKeyed_ = 1;
        foundFor_ = 1;
        foundHz_ = anywhere.lowHz;
    }
}

void FrequencyTracker::confirmFound(const Survey& s) {
    // A pair found is taken once it has keyed in a few updates more where it was found (a
    // keyed signal does in most, voice's harmonics only for a moment), and placed as any pair
    // is. Another pair may be the strongest meanwhile (a lone tone where one of the pair's is
    // down).
    PairSearch there = s.nearby;
    there.lowestHz = foundHz_ - settings_.halfWidthHz;
    there.highestHz = foundHz_ + settings_.halfWidthHz;
    ++foundFor_;
    foundKeyed_ += keysAt(foundHz_);
    if (foundKeyed_ >= foundAfterUpdates) {
        foundKeyed_ = 0;
        moveTo(findStrongestPair(s.spectrum, there).lowHz);
    } else if (foundFor_ >= foundWithinUpdates) {
        foundKeyed_ = 0;
    }
}

void FrequencyTracker::judge(const Survey& s) {
    if (state_ == State::settling) {
        keyedInARow_ =
            findStrongestPair(s.spectrum, s.keyed).score > s.present ? keyedInARow_ + 1 : 0;
        if (keyedInARow_ >= keyedAfterUpdates) state_ = State::moving;
    }
    if (state_ == State::settling) {
        ++sinceLocked_;
        return;
    }
    // A keyed pair once followed is kept while it is there and has shown both tones lately (a
    // tone may fade for a while): a stronger signal or a carrier beside it cannot pull the
    // tracker away.
    const bool kept = s.atHere.score > s.present && sinceBothTones_ < keptWithoutBothFor;
    state_ = kept ? State::locked : State::moving;
    sinceLocked_ = kept ? 0 : sinceLocked_ + 1;
}

PairFound FrequencyTracker::nearest(const Survey& s) const {
    if (state_ == State::locked) {
        // It moves only to where both tones stand: a tone faded down holds it where it is.
        PairFound near = findStrongestPair(s.spectrum, s.here);
        if (pairScore(s.spectrum, near.lowHz, s.keyed) <= s.present) near.score = 0;
        return near;
    }
    if (state_ == State::settling) return findStrongestPair(s.spectrum, s.nearby);
    // Moving: a keyed signal once found, only a keyed pair is moved to, the strongest in range,
    // placed as any pair is; one far weaker than what else is in range is made of the edges of
    // tones.
    const PairFound keyed = findStrongestPair(s.spectrum, s.keyed);
    PairSearch there = s.nearby;
    there.lowestHz = keyed.lowHz - s.nearby.halfWidthHz;
    there.highestHz = keyed.lowHz + s.nearby.halfWidthHz;
    PairFound near = findStrongestPair(s.spectrum, there);
    if (keyed.score <= s.present || keyed.score < keyedAgainstStrongest * s.strongest)
        near.score = 0;
    return near;
}

bool FrequencyTracker::moveElsewhere(const Survey& s, const PairFound& near) {
    PairSearch all = s.nearby;
    all.lowestHz = settings_.lowestHz;
    all.highestHz = settings_.highestHz;
    const PairFound anywhere = findStrongestPair(s.spectrum, all);
    const bool elsewhere = std::abs(anywhere.lowHz - lowHz_) > 2 * settings_.halfWidthHz;
    // Before the pair keyed, to a stronger pair; after, only once it has been gone a while,
    // and to a pair with both tones.
    const bool mayJump =
        state_ == State::settling || (state_ == State::moving && sinceLocked_ >= jumpAfterUpdates &&
                                      pairScore(s.spectrum, anywhere.lowHz, s.keyed) > s.present);
    const bool better = elsewhere && mayJump && anywhere.score > jumpWhenBetterBy * near.score;
    betterElsewhere_ = better ? betterElsewhere_ + 1 : 0;
    if (anywhere.score > s.present && anywhere.score > 0 &&
        pairStandsAlone(s.spectrum, anywhere.lowHz, shiftHz_) >= aloneToFollow &&
        betterElsewhere_ >= jumpAfterUpdates && keysAt(anywhere.lowHz)) {
        moveTo(anywhere.lowHz);
        betterElsewhere_ = 0;
        return true;
    }
    return false;
}

void FrequencyTracker::stepTo(const Survey& s, const PairFound& near) {
    // A few updates first: the spectrum of one block is too rough to tell a mark from a space;
    // and digital silence has no noise floor: nothing in it is a pair.
    if (updates_ < settleUpdates || near.score <= s.present || near.score <= 0) return;
    // Only to a pair that stands alone as an FSK signal's does: not to voice's harmonics.
    if (pairStandsAlone(s.spectrum, near.lowHz, shiftHz_) < aloneToFollow) return;
    if (state_ == State::locked) {
        lowHz_ += keptGain * smallStep(s, near);
        return;
    }
    const double step = near.lowHz - lowHz_;
    if (std::abs(step) <= settings_.halfWidthHz) {
        lowHz_ += followGain * smallStep(s, near);
        return;
    }
    // Another pair is taken only if it keys as FSK does; drift of the one followed is not.
    if (!keysAt(near.lowHz)) return;
    if (settings_.searchAll) {
        moveTo(near.lowHz);
    } else {
        lowHz_ = near.lowHz;
        ++moves_;
    }
}

double FrequencyTracker::smallStep(const Survey& s, const PairFound& near) {
    // A pair keying as FSK does (or a mark idling) moves only as far as both of its tones
    // agree; anything else, such as voice's harmonics gliding, is placed as any pair is.
    return keyedHere() ? agreedStep(s) : near.lowHz - lowHz_;
}

double FrequencyTracker::agreedStep(const Survey& s) const {
    // Drift moves both tones alike; a neighbour's tone or a carrier beside one of them moves
    // that one's estimate alone. Each tone is placed by the centre of its power in its band
    // (less the noise floor), and the pair moves by the smaller of the two steps where they
    // agree in direction, else not at all. Where one tone has faded well below the other, its
    // centre is mostly noise: the pair follows the stronger tone alone.
    const double w = settings_.halfWidthHz;
    const double floorPerBin = noisePerBand_ * s.spectrum.binHz() / (2 * w);
    const double highHz = lowHz_ + shiftHz_;
    const double lowPower = s.spectrum.band(lowHz_ - w, lowHz_ + w) - noisePerBand_;
    const double highPower = s.spectrum.band(highHz - w, highHz + w) - noisePerBand_;
    const double low = s.spectrum.centroid(lowHz_ - w, lowHz_ + w, floorPerBin) - lowHz_;
    const double high = s.spectrum.centroid(highHz - w, highHz + w, floorPerBin) - highHz;
    if (lowPower > fadedApart * highPower || highPower > fadedApart * lowPower)
        return lowPower > highPower ? low : high;
    if (low * high <= 0) return 0;
    return std::abs(low) < std::abs(high) ? low : high;
}

void FrequencyTracker::moveTo(double lowHz) {
    lowHz_ = lowHz;
    sinceKeyed_ = 0;  // every pair moved to has just keyed
    if (state_ == State::searching) state_ = State::settling;
    jumped_ = true;
    ++moves_;
}

void FrequencyTracker::letGo() {
    state_ = State::searching;
    shiftHz_ = settings_.shiftHz;
    keyedInARow_ = 0;
    betterElsewhere_ = 0;
    sinceBothTones_ = 1000;
}

void FrequencyTracker::lockWithShift(const Survey& s) {
    // Noise alone gives each band that power: both tones must stand well above it.
    const double present = presentOverNoise * 4 * s.nearby.noisePerBand;
    PairFound best;
    double bestShift = 0;
    for (const double shift : standardShiftsHz) {
        PairSearch both = s.nearby;
        both.lowestHz = settings_.lowestHz;
        both.shiftHz = shift;
        both.bothTones = true;
        both.highestHz = std::min(settings_.highestHz, highestSearchedHz - shift);
        const PairFound found = findStrongestPair(s.spectrum, both);
        if (found.score <= best.score || found.score <= present) continue;
        shiftHz_ = shift;  // as keysAt takes it
        if (!keysAt(found.lowHz, false)) continue;
        best = found;
        bestShift = shift;
    }
    // The strongest pair that keys, if it stands alone as an FSK signal's two tones do.
    shiftHz_ = settings_.shiftHz;
    if (bestShift == 0 || pairStandsAlone(s.spectrum, best.lowHz, bestShift) < aloneToFollow)
        return;
    shiftHz_ = bestShift;
    // Placed as any pair is: the product of the two tones leans towards the weaker one.
    PairSearch there = s.nearby;
    there.shiftHz = bestShift;
    there.lowestHz = best.lowHz - s.nearby.halfWidthHz;
    there.highestHz = best.lowHz + s.nearby.halfWidthHz;
    moveTo(findStrongestPair(s.spectrum, there).lowHz);
}

}  // namespace tu
