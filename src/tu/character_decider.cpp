#include "tu/character_decider.h"

#include <algorithm>
#include <cmath>

#include "pc/uart.h"

namespace tu {

namespace {
// How much stronger the space filter must be than the mark filter in a start bit out of
// silence or noise.
constexpr float freshStartMargin = 1.5f;
// The weight of each character in the average fit of each bit length.
constexpr double scaleAveraging = 0.02;
// The timings tried, in the filters' output samples.
constexpr double searchStep = 0.5;
// The threshold corrector is used where one tone stands this far below the other; with the
// tones about even (flutter fades both at once) its levels are mostly estimation noise.
constexpr float atcImbalance = 0.7f;
// Nor where the tones' levels have lately varied more than this among a character's bits
// (ToneLevels::variation): flutter, where levels taken from the bits around one are wrong for
// it. Slow selective fading keeps well below (a tone held down, or faded at 1 Hz: mostly under
// 0.1); flutter at 10 Hz mostly above 0.2.
constexpr float mostVariation = 0.12f;

// A start bit lost in a steady stream is taken where it was due when its window shows less
// than this share of the mark's clear level.
constexpr float lostStartBelow = 0.5f;
// Seconds without a character after which an over has ended: the next sender's rate and
// levels are found afresh.
constexpr double overGapSeconds = 1.5;
// A character with less than this share of the last one's power comes after the carrier.
constexpr double carrierGone = 0.02;
// The mean share by which a bit's tone stands over the other, out of silence (0.5: three to one).
constexpr double fskContrast = 0.5;
constexpr double fskContrastInOver = 0.35;  // within an over, where noise may blur a few bits
constexpr double fskContrastOnDue = 0.2;    // where a regular stream's start was due
// How many times the noise in one filter the start bit's space tone must hold.
constexpr double startOverNoise = 3.0;
// The weight of each character in the over's tone levels.
constexpr float levelAveraging = 0.25f;
// The share of the over's levels in those a character is read with: half where its timing is
// fitted (an estimate from a few bits, a tone seen in few of them, misleads the fit into a
// misframe), a fifth where each bit is decided (the levels around the character itself follow
// a fade a character long).
constexpr float fitOverShare = 0.5f;
constexpr float bitOverShare = 0.2f;
// How far from where it was due, in bits, a steady stream's start is looked for.
constexpr double dueReach = 0.2;
// The timing loop of a regular stream: the share of each start's error from where it was due
// that is taken at once, and the share that goes into the period. Small: at -10 dB a start
// found alone wavers by a fifth of a bit, a regular sender's hardly at all.
constexpr double dueGain = 0.25;
constexpr double periodGain = 0.03;
// By how many times the stronger tone's level the character at the edge found must fit better
// than the one around its due start to be taken instead.
constexpr double edgeMargin = 1.25;
// A stop bit where a regular stream's start was due is read as space only when it holds more
// than this share of a clear space.
constexpr float stopDoubtShare = 0.5f;
// In a steady stream, a start is not looked for sooner than this many bits before it was due
// (the sender's stops are never much shorter than its shortest lately).
constexpr double dueSlack = 0.35;
// Stops that vary less than this, in bits, are a machine's: regular.
constexpr double regularSpread = 0.3;

// The sender rates found on the air in each mode, and a band around any other rate.
struct RateRange {
    double nominal, lowest, highest;
};
constexpr RateRange rateRanges[] = {{45.45, 44.5, 47.5}, {74.2, 73.0, 76.0}, {110.0, 106.0, 114.0}};
constexpr double scaleStep = 0.005;
// Clean characters of an over after which only the bit lengths this many steps either side of
// the one chosen are tried.
constexpr int settledAfter = 20;
constexpr std::size_t settledReach = 3;
}  // namespace

CharacterDecider::CharacterDecider(const DeciderSettings& settings) : settings_(settings) {}

void CharacterDecider::setFrame(const Frame& frame, double rate, std::int64_t from,
                                SampleMapping toInput) {
    frame_ = frame;
    toInput_ = toInput;
    active_ = frame.decodable();
    bit_ = frame.samplesPerBit(rate);
    huntFrom_ = from;
    earliestStart_ = static_cast<double>(from);
    waitForMark_ = false;
    // Bit lengths from the fastest sender's to the slowest's, the programmed one among them.
    double lowest = frame.baud * 0.98, highest = frame.baud * 1.02;
    for (const RateRange& r : rateRanges) {
        if (std::abs(frame.baud / r.nominal - 1) < 0.06) {
            lowest = std::min(r.lowest, frame.baud);
            highest = std::max(r.highest, frame.baud);
        }
    }
    bitScales_.clear();
    const int below = static_cast<int>(std::ceil((1 - frame.baud / highest) / scaleStep - 1e-9));
    const int above = static_cast<int>(std::ceil((frame.baud / lowest - 1) / scaleStep - 1e-9));
    for (int i = -below; i <= above; ++i)
        bitScales_.push_back(1 + i * scaleStep);
    unitScale_ = static_cast<std::size_t>(below);
    scaleFit_.assign(bitScales_.size(), 0);
    forgetOver();
}

std::int64_t CharacterDecider::undecidedFrom() const {
    return static_cast<std::int64_t>(std::ceil(earliestStart_));
}

void CharacterDecider::restartAt(std::int64_t from) {
    huntFrom_ = from;
    earliestStart_ = std::max(earliestStart_, static_cast<double>(from));
    waitForMark_ = false;
    troubleRun_ = 0;
    forgetOver();
}

void CharacterDecider::forgetOver() {
    inOver_ = steady_ = false;
    fitted_ = 0;
    stopsSeen_ = 0;
    regularStop_.reset();
    period_.reset();
    std::fill(scaleFit_.begin(), scaleFit_.end(), 0);
    scale_ = unitScale_;
}

double CharacterDecider::senderBitScale() const {
    return bitScales_.empty() ? 1 : bitScales_[scale_];
}

std::int64_t CharacterDecider::lookahead() const {
    // The latest window read: the last bit of the levels' span, for the latest timing and the
    // longest bit tried, from the start bit found half a bit after its edge.
    const double longest = bitScales_.empty() ? 1 : bitScales_.back();
    const double bits = (1.5 + settings_.atcBitsAfter) * longest + 0.5;
    return static_cast<std::int64_t>(std::ceil(bits * bit_)) + 2;
}

std::int64_t CharacterDecider::oldestNeeded() const {
    return huntFrom_ - static_cast<std::int64_t>((frame_.bitsBeforeStop() + 2 + settings_.atcBits +
                                                  settings_.squelchBitsBefore) *
                                                 bit_ * 1.1);
}

ToneSample CharacterDecider::sampleAt(const ToneHistory& history, double position) {
    const double whole = std::floor(position);
    const auto index =
        std::clamp(static_cast<std::int64_t>(whole), history.begin(), history.end() - 1);
    const ToneSample& a = history.at(index);
    if (index + 1 >= history.end()) return a;
    const ToneSample& b = history.at(index + 1);
    const auto f = static_cast<float>(std::clamp(position - whole, 0.0, 1.0));
    return {a.mark + f * (b.mark - a.mark), a.space + f * (b.space - a.space),
            a.noiseBelow + f * (b.noiseBelow - a.noiseBelow),
            a.noiseAbove + f * (b.noiseAbove - a.noiseAbove)};
}

float CharacterDecider::metricAt(const ToneHistory& history, double position,
                                 const ToneLevels& levels) const {
    return metricWith(history, position, levels, corrects(levels));
}

float CharacterDecider::metricWith(const ToneHistory& history, double position,
                                   const ToneLevels& levels, bool correct) {
    // sampleAt's interpolation, of the two tones alone: the fit's search reads millions.
    const double whole = std::floor(position);
    const auto index =
        std::clamp(static_cast<std::int64_t>(whole), history.begin(), history.end() - 1);
    const ToneSample& a = history.at(index);
    float mark = a.mark, space = a.space;
    if (index + 1 < history.end()) {
        const ToneSample& b = history.at(index + 1);
        const auto f = static_cast<float>(std::clamp(position - whole, 0.0, 1.0));
        mark = a.mark + f * (b.mark - a.mark);
        space = a.space + f * (b.space - a.space);
    }
    return correct ? correctedMetric(mark, space, levels) : mark - space;
}

bool CharacterDecider::corrects(const ToneLevels& levels) const {
    const auto uneven = [](const ToneLevels& l, float share) {
        const float strong = std::max(l.mark, l.space);
        return strong > 0 && std::min(l.mark, l.space) < share * strong;
    };
    // Flutter changes the levels from bit to bit, faster than they can be told: the corrector
    // works only where they have lately held steady over a character.
    // In white noise the levels of a few bits stand apart by chance: the tones must differ by
    // more than the noise in a filter.
    const bool beyondNoise = std::abs(levels.mark - levels.space) > std::sqrt(levels.noise);
    return settings_.atc && uneven(levels, atcImbalance) && beyondNoise &&
           (!inOver_ || overLevels_.variation < mostVariation);
}

double CharacterDecider::windowEnd(double start, int bit, double bitLength) {
    return start + (bit + 1) * bitLength - 1;
}

template <class Metric>
double CharacterDecider::fitScore(double start, double bitLength, const Metric& metricAt) const {
    const int stopBit = frame_.bitsBeforeStop();
    double score =
        metricAt(windowEnd(start, stopBit, bitLength)) - metricAt(windowEnd(start, 0, bitLength));
    for (int bit = 1; bit < stopBit; ++bit)
        score += bitScore(bit, metricAt(windowEnd(start, bit, bitLength)));
    return score;
}

float CharacterDecider::bitScore(int bit, float metric) const {
    // A data bit counts however it is decided, by how clearly; a parity bit of fixed value only
    // for that value.
    const bool parityBit = bit == frame_.bitsBeforeStop() - 1 && frame_.parity != pc::Parity::none;
    if (parityBit && frame_.parity == pc::Parity::space) return -metric;
    if (parityBit && frame_.parity == pc::Parity::mark) return metric;
    return std::abs(metric);
}

CharacterDecider::Fit CharacterDecider::bestFit(const ToneHistory& history, double around,
                                                double reach, double bitLength,
                                                const ToneLevels& levels) const {
    const double from = std::max(around - reach, earliestStart_);
    const double to = around + reach;
    const bool correct = corrects(levels);
    // Every window the search reads lies between these; where the history holds them all with
    // a sample to spare, each read is a plain interpolation, the same as sampleAt's.
    const double first = windowEnd(from - searchStep, 0, bitLength);
    const double last = windowEnd(to + searchStep, frame_.bitsBeforeStop(), bitLength);
    // Elsewhere, near the history's ends, each read is clamped to what is held.
    std::size_t count = 0;
    for (double start = from; start <= to; start += 2 * searchStep)
        ++count;
    constexpr std::size_t mostHeld = 64;  // wider than any search the decider makes
    if (first < static_cast<double>(history.begin() + 1) ||
        last >= static_cast<double>(history.end() - 2) || count > mostHeld)
        return bestFitWith(around, from, to, bitLength, [&](double position) {
            return metricWith(history, position, levels, correct);
        });
    // Whole output samples first, then the halves either side of the best.
    double scores[mostHeld];
    scoresHeld(history, from, count, bitLength, correct, levels, scores);
    Fit best{std::max(around, from)};
    double start = from;
    for (std::size_t k = 0; k < count; ++k, start += 2 * searchStep)
        if (scores[k] > best.score) best = {start, scores[k]};
    // (the two halves are a whole sample apart: one run)
    const double coarse = best.start;
    double fine[2];
    scoresHeld(history, coarse - searchStep, 2, bitLength, correct, levels, fine);
    for (int side = 0; side < 2; ++side) {
        const double at = coarse + (side == 0 ? -searchStep : searchStep);
        if (at >= from && at <= to && fine[side] > best.score) best = {at, fine[side]};
    }
    return best;
}

void CharacterDecider::scoresHeld(const ToneHistory& history, double from, std::size_t count,
                                  double bitLength, bool correct, const ToneLevels& levels,
                                  double* scores) const {
    // From one whole-sample start to the next every window moves by one sample and keeps its
    // interpolation weight: each bit is read for all starts in one run, the same sums as
    // fitScore's in the same order.
    const int stopBit = frame_.bitsBeforeStop();
    const auto read = [&](int bit, float* values) {
        // (positions held are positive: truncation is the floor)
        const double position = windowEnd(from, bit, bitLength);
        const auto whole = static_cast<std::int64_t>(position);
        const auto f = static_cast<float>(position - static_cast<double>(whole));
        const auto at = static_cast<std::size_t>(whole - history.begin());
        const float* const m = history.marks() + at;
        const float* const s = history.spaces() + at;
        for (std::size_t k = 0; k < count; ++k) {
            const float mark = m[k] + f * (m[k + 1] - m[k]);
            const float space = s[k] + f * (s[k + 1] - s[k]);
            values[k] = correct ? correctedMetric(mark, space, levels) : mark - space;
        }
    };
    float stop[64], values[64];
    read(stopBit, stop);
    read(0, values);
    for (std::size_t k = 0; k < count; ++k)
        scores[k] = stop[k] - values[k];
    for (int bit = 1; bit < stopBit; ++bit) {
        read(bit, values);
        for (std::size_t k = 0; k < count; ++k)
            scores[k] += bitScore(bit, values[k]);
    }
}

template <class Metric>
CharacterDecider::Fit CharacterDecider::bestFitWith(double around, double from, double to,
                                                    double bitLength,
                                                    const Metric& metricAt) const {
    // Whole output samples first, then the halves either side of the best.
    Fit best{std::max(around, from)};
    for (double start = from; start <= to; start += 2 * searchStep) {
        const double score = fitScore(start, bitLength, metricAt);
        if (score > best.score) best = {start, score};
    }
    const double coarse = best.start;
    for (const double start : {coarse - searchStep, coarse + searchStep}) {
        if (start < from || start > to) continue;
        const double score = fitScore(start, bitLength, metricAt);
        if (score > best.score) best = {start, score};
    }
    return best;
}

bool CharacterDecider::squelchOpen(const ToneHistory& history, double start, double ratio) const {
    if (!settings_.squelch) return true;
    const auto from = static_cast<std::int64_t>(start - settings_.squelchBitsBefore * bit_);
    const auto to = static_cast<std::int64_t>(
        start + (frame_.bitsBeforeStop() + 1 + settings_.atcBitsAfter) * bit_);
    const double noise = history.noisePower(from, to);
    return noise > 0 && history.signalPower(from, to) > ratio * noise;
}

ToneLevels CharacterDecider::levelsAround(const ToneHistory& history, double start,
                                          double bitLength, float overShare) const {
    return withOverLevels(ownLevels(history, start, bitLength), overShare);
}

ToneLevels CharacterDecider::ownLevels(const ToneHistory& history, double start,
                                       double bitLength) const {
    LevelEstimator estimator;
    const int last = frame_.bitsBeforeStop() + settings_.atcBitsAfter;
    for (int bit = -settings_.atcBits; bit <= last; ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (position < static_cast<double>(history.begin()) ||
            position >= static_cast<double>(history.end()))
            continue;
        const ToneSample s = sampleAt(history, position);
        estimator.add(s.mark, s.space);
    }
    ToneLevels levels = estimator.levels();
    // How the stronger tone varies among the character's own bits, each read as these levels
    // decide it, beyond the noise in a filter.
    LevelEstimator own;
    for (int bit = 0; bit <= frame_.bitsBeforeStop(); ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (position < static_cast<double>(history.begin()) ||
            position >= static_cast<double>(history.end()))
            continue;
        const ToneSample s = sampleAt(history, position);
        if (correctedMetric(s.mark, s.space, levels) > 0) {
            own.addMark(s.mark);
        } else {
            own.addSpace(s.space);
        }
    }
    const auto from = std::max(history.begin(), static_cast<std::int64_t>(start));
    const auto to =
        std::min(history.end(),
                 static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength));
    const auto noise = to > from ? static_cast<float>(history.noisePower(from, to) /
                                                      (2.0 * static_cast<double>(to - from)))
                                 : 0.0f;
    levels.noise = noise;
    levels.variation =
        levels.mark >= levels.space ? own.markVariation(noise) : own.spaceVariation(noise);
    return levels;
}

ToneLevels CharacterDecider::withOverLevels(ToneLevels levels, float overShare) const {
    if (inOver_) {
        // The over's levels steady the estimate of a tone seen in few of these bits.
        levels.mark += overShare * (overLevels_.mark - levels.mark);
        levels.space += overShare * (overLevels_.space - levels.space);
    }
    return levels;
}

std::vector<bool> CharacterDecider::bitsAt(const ToneHistory& history, double start,
                                           double bitLength, const ToneLevels& levels) const {
    std::vector<bool> bits;
    for (int bit = 0; bit <= frame_.bitsBeforeStop(); ++bit)
        bits.push_back(metricAt(history, windowEnd(start, bit, bitLength), levels) > 0);
    return bits;
}

bool CharacterDecider::keyedLikeFsk(const ToneHistory& history, double start,
                                    double bitLength) const {
    // An FSK signal holds one tone or the other in each bit; voice and carriers hold both, or
    // change in the middle of bits. A character must look like that, clearly out of silence.
    if (!settings_.squelch) return true;
    double contrast = 0;
    const int bits = frame_.bitsBeforeStop() + 1;
    for (int bit = 0; bit < bits; ++bit) {
        const ToneSample s = sampleAt(history, windowEnd(start, bit, bitLength));
        contrast += std::abs(s.mark - s.space) / std::max(1e-12f, s.mark + s.space);
    }
    return contrast / bits >= (!inOver_ ? fskContrast
                               : onDue_ ? fskContrastOnDue
                                        : fskContrastInOver);
}

bool CharacterDecider::tonesAlternate(const ToneHistory& history, double start) const {
    if (!settings_.squelch) return true;
    const auto from = std::max(
        history.begin(), static_cast<std::int64_t>(start - settings_.squelchBitsBefore * bit_));
    const auto to = std::min(
        history.end(), static_cast<std::int64_t>(
                           start + (frame_.bitsBeforeStop() + 1 + settings_.atcBitsAfter) * bit_));
    // The powers' moments over the span, from the history's running sums.
    const ToneHistory::ToneMoments sums = history.moments(from, to);
    const auto n = static_cast<double>(std::max<std::int64_t>(1, to - from));
    const double mark = sums.mark / n, space = sums.space / n;
    const double covariance = sums.product / n - mark * space;
    const double spread =
        (sums.markSquared / n - mark * mark) * (sums.spaceSquared / n - space * space);
    return spread > 0 && covariance < settings_.mostToneCorrelation * std::sqrt(spread);
}

bool CharacterDecider::pairStandsAlone(const ToneHistory& history, double start,
                                       double bitLength) const {
    if (!settings_.squelch) return true;
    const auto at =
        std::min(history.end() - 1,
                 static_cast<std::int64_t>(windowEnd(start, frame_.bitsBeforeStop(), bitLength)));
    return history.at(std::max(history.begin(), at)).standsAlone >= settings_.aloneRatio;
}

bool CharacterDecider::standsOut(const ToneHistory& history, double start, double bitLength) const {
    if (!settings_.squelch) return true;
    const auto from = static_cast<std::int64_t>(start);
    const auto to = static_cast<std::int64_t>(start + (frame_.bitsBeforeStop() + 1) * bitLength);
    const double noise = history.noisePower(from, to);
    const double power = history.signalPower(from, to);
    // Out of silence or noise it must stand clearly above it.
    const double ratio = inOver_ ? settings_.ownOverNoise : 2 * settings_.ownOverNoise;
    if (power <= ratio * noise) return false;
    // A fiftieth of the last character's power, where noise is far down: the carrier has gone
    // since.
    if (inOver_ && power < carrierGone * lastPower_) return false;
    // Out of silence or noise, the start bit's space tone itself must be there: a frame that
    // begins before a carrier comes up is none.
    if (inOver_) return true;
    const double perFilter =
        noise / (2.0 * static_cast<double>(std::max<std::int64_t>(1, to - from)));
    const ToneSample s = sampleAt(history, windowEnd(start, 0, bitLength));
    return double{s.space} * s.space > startOverNoise * perFilter;
}

double CharacterDecider::fitRate(const ToneHistory& history, double edge, double reach,
                                 const ToneLevels& levels, Fit& fit) {
    // Every bit length is tried; the one chosen is the best on average over the over's clean
    // characters, this one included. Once the over has taught its rate, only the lengths next
    // to it: a sender's rate does not wander within an over.
    std::size_t first = 0, last = bitScales_.size() - 1;
    if (fitted_ >= settledAfter) {
        first = scale_ - std::min(scale_, settledReach);
        last = std::min(last, scale_ + settledReach);
    }
    std::vector<Fit> fits(bitScales_.size());
    double top = 0;
    for (std::size_t i = first; i <= last; ++i) {
        fits[i] = bestFit(history, edge, reach, bit_ * bitScales_[i], levels);
        top = std::max(top, fits[i].score);
    }
    pendingFit_ = scaleFit_;
    if (top > 0) {
        // A plain mean over the first characters, then a running average.
        const double weight = std::max(scaleAveraging, 1.0 / static_cast<double>(fitted_ + 1));
        std::size_t chosen = first;
        for (std::size_t i = first; i <= last; ++i) {
            pendingFit_[i] = scaleFit_[i] + weight * (fits[i].score - scaleFit_[i]);
            if (pendingFit_[i] > pendingFit_[chosen]) chosen = i;
        }
        scale_ = chosen;
    }
    fit = fits[scale_];
    return bit_ * bitScales_[scale_];
}

void CharacterDecider::rejectStart(double edge) {
    huntFrom_ = std::max<std::int64_t>(huntFrom_, std::llround(edge + bit_ / 2) + 1);
}

double CharacterDecider::dueStart(int stopBit) const {
    return lastStart_ + (period_ ? *period_ : (stopBit + *regularStop_) * lastBitLength_);
}

bool CharacterDecider::decideAt(const ToneHistory& history, double edge,
                                std::vector<DecodedCharacter>& out) {
    const int stopBit = frame_.bitsBeforeStop();
    const bool fitting = settings_.timing == Timing::bestFit && !bitScales_.empty();
    const double reach = fitting ? bit_ / 2 : 0;
    const double longest = fitting ? bitScales_.back() : 1;
    if (windowEnd(edge + reach, stopBit + settings_.atcBitsAfter, bit_ * longest) + 1 >=
        static_cast<double>(history.end()))
        return false;
    if (inOver_ && (edge - lastStart_) / bit_ / frame_.baud > overGapSeconds) {
        // A new over: its sender's rate and levels are its own.
        forgetOver();
    }
    // In a regular stream a start bit lost in noise was due after the sender's usual stop; a
    // later edge is taken for it only if the character there does not fit.
    const bool lostStartPossible = fitting && steady_ && regularStop_ &&
                                   edge > dueStart(stopBit) + bit_ / 2 &&
                                   edge < lastStart_ + 2 * (stopBit + 2) * lastBitLength_;
    if (!squelchOpen(history, edge,
                     inOver_ ? settings_.squelchHoldRatio : settings_.squelchRatio)) {
        rejectStart(edge);
        steady_ = false;
        return true;
    }
    ToneLevels levels = levelsAround(history, edge, bit_, fitOverShare);
    double start = edge;
    double bitLength = bit_;
    bool forced = false;
    bool onDue = false;  // placed where a regular stream's start was due
    if (fitting) {
        // An edge near where a steady stream's next start was due is taken as that start: the
        // fit need only look around it, and is less easily led astray by noise.
        double around = edge, within = reach;
        std::optional<double> due;
        if (steady_ && regularStop_) {
            due = dueStart(stopBit);
            // (no later than the latest start whose bits the history already holds)
            if (edge - *due < bit_ / 2 && *due + dueReach * bit_ <= edge + reach) {
                around = *due;
                within = dueReach * bit_;
            } else {
                due.reset();
            }
        }
        Fit fit;
        bitLength = fitRate(history, around, within, levels, fit);
        start = fit.start;
        if (due) {
            // The edge found may say otherwise: a sender that paused a little. Its own fit is
            // taken where the whole character fits it plainly better than around the due start.
            const Fit atEdge = bestFit(history, edge, reach, bitLength, levels);
            const float strong = std::max(levels.mark, levels.space);
            const double margin = edgeMargin * (corrects(levels) ? strong * strong : strong);
            if (std::abs(atEdge.start - *due) > dueReach * bit_ &&
                atEdge.score > fit.score + margin) {
                due.reset();
                start = atEdge.start;
            }
        }
        // There the start is taken part of the way from where it was due to where it fits, as
        // a timing loop would: each fit alone wavers in noise.
        if (due) {
            onDue = true;
            const double error = start - *due;
            start = *due + dueGain * error;
            if (period_) *period_ += periodGain * error;
        }
        if (lostStartPossible) {
            const double due = dueStart(stopBit);
            const Fit atDue = bestFit(history, due, dueReach * bit_, bitLength, levels);
            const ToneLevels dueLevels =
                levelsAround(history, atDue.start, bitLength, fitOverShare);
            const ToneSample s = sampleAt(history, windowEnd(atDue.start, 0, bitLength));
            // An edge beyond the character due leaves that character on its own: taken only
            // if its start bit was unclear rather than plainly mark.
            const bool ownCharacter = start >= atDue.start + (stopBit + 0.5) * bitLength;
            const bool startUnclear = s.mark < lostStartBelow * dueLevels.mark;
            if (ownCharacter ? startUnclear : atDue.score > fit.score) {
                start = atDue.start;
                forced = true;
            }
        }
    }
    ToneLevels own = ownLevels(history, start, bitLength);
    levels = withOverLevels(own, fitOverShare);
    std::vector<bool> bits = bitsAt(history, start, bitLength, withOverLevels(own, bitOverShare));
    if (forced) {
        const bool allMark = std::all_of(bits.begin(), bits.end(), [](bool b) { return b; });
        if (allMark || !bits.back()) {
            // Nothing there after all, or a frame that does not close: take the edge found.
            forced = false;
            levels = levelsAround(history, edge, bitLength, fitOverShare);
            Fit fit = bestFit(history, edge, reach, bitLength, levels);
            start = fit.start;
            own = ownLevels(history, start, bitLength);
            levels = withOverLevels(own, fitOverShare);
            bits = bitsAt(history, start, bitLength, withOverLevels(own, bitOverShare));
        } else {
            bits[0] = false;
        }
    }
    // A start out of silence or noise must show the space tone clearly over the mark: not a
    // signal's onset, where the two filters stand about even.
    if (!forced && !bits[0] && !inOver_) {
        const ToneSample s = sampleAt(history, windowEnd(start, 0, bitLength));
        if (s.space < freshStartMargin * s.mark) bits[0] = true;
    }
    // Where a regular stream's start was due, a start bit lost in noise does not lose the
    // character: only a frame that is mark throughout, or one that does not close, is none.
    if (bits[0] && onDue && bits.back() &&
        !std::all_of(bits.begin(), bits.end(), [](bool b) { return b; }))
        bits[0] = false;
    // And there a stop bit that noise has taken only part of the way to space is a stop: the
    // next start comes where it is due all the same.
    if (!bits[0] && onDue && !bits.back() &&
        std::any_of(bits.begin(), bits.end(), [](bool b) { return b; })) {
        const float clearSpace =
            corrects(levels) ? correctedMetric(0, levels.space, levels) : -levels.space;
        if (metricAt(history, windowEnd(start, stopBit, bitLength), levels) >
            stopDoubtShare * clearSpace)
            bits.back() = true;
    }
    if (bits[0]) {
        // The start bit did not hold: noise, or a glitch. Hunt from here on.
        rejectStart(edge);
        return true;
    }
    onDue_ = onDue;
    if (!standsOut(history, start, bitLength) || !keyedLikeFsk(history, start, bitLength) ||
        (!inOver_ && !pairStandsAlone(history, start, bitLength)) ||
        !tonesAlternate(history, start)) {
        // The carrier has gone: what the filters hold is noise.
        rejectStart(edge);
        steady_ = false;
        return true;
    }
    if (!inOver_ && fitting && !idleBefore(history, start)) {
        // Joined in the middle of a stream: a space data bit would pass for a start bit, and
        // each character after it be read a few bits off. The start is taken only if the next
        // characters follow it, each with its start and stop bit where they belong.
        const std::optional<bool> framed = followedInFrame(history, start, bitLength, levels);
        if (!framed) return false;
        if (!*framed || !bits.back()) {
            rejectStart(edge);
            return true;
        }
    }
    if (inOver_) {
        const double stop = (start - lastStart_) / bitLength - stopBit;
        if (steady_ && troubleRun_ == 0 && stop > 0.5 && stop < 2.6) {
            recentStops_[stopsSeen_++ % recentStops_.size()] = stop;
            const std::size_t n = std::min(stopsSeen_, recentStops_.size());
            auto sorted = recentStops_;
            std::sort(sorted.begin(), sorted.begin() + static_cast<long>(n));
            shortestStop_ = sorted[0];
            // A sender whose stops hardly vary: its next start is due after the usual one.
            // (the extremes left out: in noise one start in a few is found a little off)
            const std::size_t trim = n >= 5 ? 1 : 0;
            regularStop_ = n >= 3 && sorted[n - 1 - trim] - sorted[trim] < regularSpread
                               ? std::optional<double>(sorted[n / 2])
                               : std::nullopt;
            if (!regularStop_)
                period_.reset();
            else if (!period_)
                period_ = (stopBit + *regularStop_) * bitLength;
        }
        overLevels_.mark += levelAveraging * (levels.mark - overLevels_.mark);
        overLevels_.space += levelAveraging * (levels.space - overLevels_.space);
        overLevels_.variation += levelAveraging * (levels.variation - overLevels_.variation);
    } else {
        overLevels_ = levels;
    }
    deliver(start, bitLength, bits, out);
    lastPower_ = history.signalPower(static_cast<std::int64_t>(start),
                                     static_cast<std::int64_t>(start + (stopBit + 1) * bitLength));
    inOver_ = true;
    // One character with errors in noise does not end a steady stream; two in a row do, or
    // three where each came where it was due.
    troubleRun_ = out.back().errors == 0 ? 0 : troubleRun_ + 1;
    steady_ = troubleRun_ < (onDue ? 3 : 2);
    if (steady_ && stopsSeen_ > 0) {
        const double due = start + (stopBit + shortestStop_) * bitLength;
        earliestStart_ = std::max(earliestStart_, due - dueSlack * bit_);
        huntFrom_ = std::max<std::int64_t>(
            huntFrom_, static_cast<std::int64_t>(std::ceil(earliestStart_ + bit_ / 2)));
    }
    if (troubleRun_ == 0 && fitting && !pendingFit_.empty()) {
        // Only clean characters teach the sender's rate: a misread one would mislead it.
        scaleFit_ = pendingFit_;
        ++fitted_;
    }
    lastStart_ = start;
    lastBitLength_ = bitLength;
    return true;
}

bool CharacterDecider::idleBefore(const ToneHistory& history, double start) const {
    // Mark for longer than a character's own marks can last (five data bits and two stop bits):
    // the line idled, and what follows is a start.
    constexpr double idleBits = 8;
    const ToneLevels even{1, 1};
    const double first = start - idleBits * bit_;
    if (first < static_cast<double>(history.begin())) return false;
    for (double at = start - 1; at >= first + bit_ - 1; at -= bit_ / 2) {
        if (metricAt(history, at, even) <= 0) return false;
    }
    return true;
}

std::optional<bool> CharacterDecider::followedInFrame(const ToneHistory& history, double start,
                                                      double bitLength,
                                                      const ToneLevels& levels) const {
    constexpr int following = 4;
    // A pause after a stop this long is the line idling: nothing more to check.
    constexpr double pauseBits = 3;
    const int stopBit = frame_.bitsBeforeStop();
    const ToneLevels even{1, 1};
    for (int k = 0; k < following; ++k) {
        const double from = std::ceil(windowEnd(start, stopBit, bitLength));
        const double until = from + pauseBits * bitLength;
        const double latest = windowEnd(until + bit_, stopBit + 1, bitLength) + 2;
        if (latest >= static_cast<double>(history.end())) return std::nullopt;
        double at = from;
        while (at < until && metricAt(history, at, even) >= 0)
            ++at;
        if (at >= until) return true;
        const Fit fit = bestFit(history, at + 1 - bitLength / 2, bit_ / 2, bitLength, levels);
        const std::vector<bool> bits = bitsAt(history, fit.start, bitLength, levels);
        if (bits.front() || !bits.back()) return false;
        start = fit.start;
    }
    return true;
}

void CharacterDecider::deliver(double start, double bitLength, const std::vector<bool>& bits,
                               std::vector<DecodedCharacter>& out) {
    const int stopBit = frame_.bitsBeforeStop();
    DecodedCharacter c;
    for (int bit = 0; bit < frame_.dataBits; ++bit) {
        if (bits[static_cast<std::size_t>(1 + bit)])
            c.byte = static_cast<std::uint8_t>(c.byte | 1 << bit);
    }
    if (frame_.parity != pc::Parity::none &&
        bits[static_cast<std::size_t>(stopBit - 1)] !=
            parityBitOf(c.byte, frame_.dataBits, frame_.parity))
        c.errors |= pc::lsr::parityError;
    if (!bits.back()) c.errors |= pc::lsr::framingError;
    if (std::none_of(bits.begin(), bits.end(), [](bool b) { return b; })) {
        // A whole frame of space: a break. The line must return to mark before the next start.
        c.byte = 0;
        c.errors = pc::lsr::framingError | pc::lsr::breakInterrupt;
        waitForMark_ = true;
    }
    c.sample =
        std::llround((start + (stopBit + 0.5) * bitLength) * toInput_.scale + toInput_.offset);
    out.push_back(c);
    // As the UART: one stop bit sampled, then the hunt for the next start edge. A stop shorter
    // than a bit (a sloppy sender) still leaves the next start after the stop bit's middle.
    huntFrom_ = static_cast<std::int64_t>(std::ceil(windowEnd(start, stopBit, bitLength)));
    earliestStart_ = start + (stopBit + 0.5) * bitLength;
}

void CharacterDecider::decide(const ToneHistory& history, std::vector<DecodedCharacter>& out) {
    if (!active_) return;
    huntFrom_ = std::max(huntFrom_, history.begin());
    const ToneLevels even{1, 1};
    while (huntFrom_ < history.end()) {
        if (waitForMark_) {
            if (metricAt(history, static_cast<double>(huntFrom_), even) > 0) waitForMark_ = false;
            ++huntFrom_;
            continue;
        }
        // The first window that holds more space than mark ends about half a bit after the
        // start bit's edge. Plainly more: one tone faded still shows the edge, and levels
        // gone wrong must not hide every edge after them.
        // (read straight from the tones held: the plain comparison, at whole samples)
        const float* const marks = history.marks();
        const float* const spaces = history.spaces();
        const std::int64_t begin = history.begin();
        std::int64_t i = huntFrom_;
        while (i < history.end() && marks[i - begin] - spaces[i - begin] >= 0)
            ++i;
        huntFrom_ = i;
        if (i == history.end()) return;
        if (!decideAt(history, static_cast<double>(i) + 1 - bit_ / 2, out)) return;
    }
}

}  // namespace tu
