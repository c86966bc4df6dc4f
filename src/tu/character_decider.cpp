#include "tu/character_decider.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "pc/uart.h"

namespace tu {

namespace {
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
// The share of the over's levels in those a character is read with: half where its timing is
// fitted (an estimate from a few bits, a tone seen in few of them, misleads the fit into a
// misframe), a fifth where each bit is decided (the levels around the character itself follow
// a fade a character long).
constexpr float fitOverShare = 0.5f;
constexpr float bitOverShare = 0.2f;
// How far from where it was due, in bits, a steady stream's start is looked for.
constexpr double dueReach = 0.2;
// The stream timing loop's noise bandwidth, as a share of the character rate, and damping.
constexpr double loopBandwidth = 0.1;
constexpr double loopDamping = 0.8;
// By how many times the stronger tone's level the character at the edge found must fit better
// than the one around its due start to be taken instead.
constexpr double edgeMargin = 1.25;
// A stop bit where a regular stream's start was due is read as space only when it holds more
// than this share of a clear space.
constexpr float stopDoubtShare = 0.5f;
// In a steady stream, a start is not looked for sooner than this many bits before it was due
// (the sender's stops are never much shorter than its shortest lately).
constexpr double dueSlack = 0.35;
// A carrier's first start bit is taken from where its space tone holds this share of the
// carrier's power (its filter's window half full), but at least 3 and at most 10 times the power
// of noise alone in a filter: noise before the carrier reaches 3 times in one sample of twenty,
// 10 times hardly ever. Both are read over this many bits either side of the rise.
constexpr double risenSpaceShare = 0.25;
constexpr double leastSpaceOverNoise = 3, mostSpaceOverNoise = 10;
constexpr double risenReach = 3;
// The stops, in bits, that a steady stream's characters teach.
constexpr double shortestStopTaught = 0.5, longestStopTaught = 2.6;
// A character of a regular stream that fits under this share of a clean character's score
// (in a fade's trough) is placed on the grid of the next four characters where that grid fits
// better by more than two clean bits' metrics.
constexpr double unclearFitShare = 0.5;
constexpr int gridCharacters = 4;
constexpr double gridMarginBits = 2;

bool allMark(const std::vector<bool>& bits) {
    return std::all_of(bits.begin(), bits.end(), [](bool b) { return b; });
}
bool anyMark(const std::vector<bool>& bits) {
    return std::any_of(bits.begin(), bits.end(), [](bool b) { return b; });
}
}  // namespace

CharacterDecider::CharacterDecider(const DeciderSettings& settings)
    : settings_(settings),
      grid_(fit_, gridCharacters),
      levels_(settings.atcBits, settings.atcBitsAfter),
      gate_(settings.gate),
      loop_(loopBandwidth, loopDamping) {}

void CharacterDecider::setFrame(const Frame& frame, double rate, std::int64_t from,
                                SampleMapping toInput) {
    frame_ = frame;
    toInput_ = toInput;
    active_ = frame.decodable();
    bit_ = frame.samplesPerBit(rate);
    starts_.restart(from, bit_);
    deliveredTo_ = static_cast<double>(from);
    onsets_.restart(from, bit_);
    onset_.reset();
    fall_.reset();
    fit_ = FrameFit(frame);
    grid_ = GridFit(fit_, gridCharacters);
    rates_.setFrame(frame);
    levels_.setFrame(frame);
    gate_.setFrame(frame, bit_);
    forgetOver();
}

std::int64_t CharacterDecider::undecidedFrom() const {
    return static_cast<std::int64_t>(std::ceil(starts_.earliest()));
}

void CharacterDecider::restartAt(std::int64_t from) {
    starts_.restart(from, bit_, deliveredTo_);
    onsets_.restart(from, bit_);
    onset_.reset();
    fall_.reset();
    troubleRun_ = 0;
    forgetOver();
}

void CharacterDecider::forgetOver() {
    inOver_ = steady_ = false;
    trough_.forget();
    rates_.forget();
    levels_.forget();
    stops_.forget();
    loop_.unlock();
}

std::int64_t CharacterDecider::lookahead() const {
    // The latest window read: the last bit of the levels' span, for the latest timing and the
    // longest bit tried, from the start bit found half a bit after its edge.
    const double bits = (1.5 + settings_.atcBitsAfter) * rates_.longestScale() + 0.5;
    return static_cast<std::int64_t>(std::ceil(bits * bit_)) + 2;
}

std::int64_t CharacterDecider::oldestNeeded() const {
    return starts_.huntedTo() -
           static_cast<std::int64_t>(
               (frame_.bitsBeforeStop() + 2 + settings_.atcBits + settings_.gate.bitsBefore) *
               bit_ * 1.1);
}

float CharacterDecider::metricAt(const ToneHistory& history, double position,
                                 const ToneLevels& levels) const {
    return toneMetric(history.tonesAt(position), levels, corrects(levels));
}

bool CharacterDecider::corrects(const ToneLevels& levels) const {
    const float strong = std::max(levels.mark, levels.space);
    const bool uneven = strong > 0 && std::min(levels.mark, levels.space) < atcImbalance * strong;
    // In white noise the levels of a few bits stand apart by chance: the tones must differ by
    // more than the noise in a filter. Flutter changes the levels from bit to bit, faster than
    // they can be told: the corrector works only where they have lately held steady.
    const bool beyondNoise = std::abs(levels.mark - levels.space) > std::sqrt(levels.noise);
    return settings_.atc && uneven && beyondNoise &&
           (!levels_.known() || levels_.over().variation < mostVariation);
}

Fit CharacterDecider::bestFit(const ToneHistory& history, double around, double reach,
                              double bitLength, const ToneLevels& levels) const {
    return fit_.best(history, around, std::max(around - reach, starts_.earliest()), around + reach,
                     bitLength, levels, corrects(levels));
}

double CharacterDecider::plainlyBetter(const ToneLevels& levels) const {
    const float strong = std::max(levels.mark, levels.space);
    return edgeMargin * (corrects(levels) ? strong * strong : strong);
}

double CharacterDecider::troughStart(double edge) const {
    const double period = *loop_.period();
    double at = dueStart();
    while (at + period <= edge + bit_)
        at += period;
    return at;
}

double CharacterDecider::dueStart() const {
    const std::optional<double>& period = loop_.period();
    return lastStart_ +
           (period ? *period : (frame_.bitsBeforeStop() + *stops_.regular()) * lastBitLength_);
}

CharacterDecider::Placement CharacterDecider::place(const ToneHistory& history, double edge,
                                                    bool lostStartPossible) {
    if (inTrough_) return {*inTrough_, lastBitLength_, 0, true, false};
    const ToneLevels levels = levels_.blended(levels_.around(history, edge, bit_), fitOverShare);
    const double reach = bit_ / 2;
    // An edge near where a steady stream's next start was due is taken as that start: the fit
    // need only look around it, and is less easily led astray by noise.
    // (no later than the latest start whose bits the history already holds)
    std::optional<double> due;
    if (steady_ && stops_.regular()) {
        due = dueStart();
        if (edge - *due >= bit_ / 2 || *due + dueReach * bit_ > edge + reach) due.reset();
    }
    const double around = due ? *due : edge, within = due ? dueReach * bit_ : reach;
    Placement p;
    double scale = 1;
    const Fit fit = rates_.fit(
        [&](double s) { return bestFit(history, around, within, bit_ * s, levels); }, scale);
    p.bitLength = bit_ * scale;
    p.start = fit.start;
    p.score = fit.score;
    if (due) {
        // The edge found may say otherwise: a sender that paused a little. Its own fit is
        // taken where the whole character fits it plainly better than around the due start.
        const Fit atEdge = bestFit(history, edge, reach, p.bitLength, levels);
        if (std::abs(atEdge.start - *due) > dueReach * bit_ &&
            atEdge.score > fit.score + plainlyBetter(levels)) {
            due.reset();
            p.start = atEdge.start;
        }
    }
    if (due) {
        // There the start is taken part of the way from where it was due to where it fits,
        // by the timing loop: each fit alone wavers in noise.
        p.onDue = true;
        p.start = loop_.correct(*due, p.start);
    }
    if (lostStartPossible) placeLostStart(history, p, levels);
    return p;
}

void CharacterDecider::placeLostStart(const ToneHistory& history, Placement& p,
                                      const ToneLevels& levels) const {
    const double due = dueStart();
    const Fit atDue = bestFit(history, due, dueReach * bit_, p.bitLength, levels);
    const ToneLevels dueLevels =
        levels_.blended(levels_.around(history, atDue.start, p.bitLength), fitOverShare);
    // An edge beyond the character due leaves that character on its own: taken only if its
    // start bit was unclear rather than plainly mark.
    const bool ownCharacter =
        p.start >= atDue.start + (frame_.bitsBeforeStop() + 0.5) * p.bitLength;
    const bool startUnclear = history.tonesAt(windowEnd(atDue.start, 0, p.bitLength)).mark <
                              lostStartBelow * dueLevels.mark;
    // A later start overlapping the one due, where the start bit due was unclear rather than
    // plainly mark, is taken only where it fits plainly better: a crash over that start bit
    // leaves a data bit's edge that fits about as well.
    const double dueMargin = startUnclear ? plainlyBetter(levels) : 0;
    if (ownCharacter ? startUnclear : atDue.score + dueMargin > p.score) {
        p.start = atDue.start;
        p.forced = true;
    }
}

bool CharacterDecider::placeOnGrid(const ToneHistory& history, Placement& p) const {
    if (!gridPlaces()) return true;
    const ToneLevels levels =
        levels_.blended(levels_.around(history, p.start, p.bitLength), fitOverShare);
    const bool corrected = corrects(levels);
    const float strong = std::max(levels.mark, levels.space);
    // A clean bit's metric, and a clean character's score: every bit of it as clear.
    const double cleanBit = corrected ? 0.5 * strong * strong : strong;
    if (!(p.score < unclearFitShare * (frame_.bitsBeforeStop() + 1) * cleanBit)) return true;
    const std::optional<double>& locked = loop_.period();
    const double period =
        locked ? *locked : (frame_.bitsBeforeStop() + *stops_.regular()) * p.bitLength;
    if (grid_.reach(p.start, period, p.bitLength) >= static_cast<double>(history.end()))
        return false;
    const GridFit::Choice choice =
        grid_.best(history, p.start, period, p.bitLength, levels, corrected);
    if (choice.gain > gridMarginBits * cleanBit &&
        grid_.holds(history, choice.start, period, p.bitLength, levels, corrected)) {
        // Placed as a fresh start, a quarter of a bit either side of where the grid has it.
        const Fit fit = bestFit(history, choice.start, p.bitLength / 4, p.bitLength, levels);
        p.start = fit.start;
        p.score = fit.score;
        p.onDue = p.forced = false;
    }
    return true;
}

std::vector<bool> CharacterDecider::readBits(const ToneHistory& history, double edge, Placement& p,
                                             ToneLevels& levels) const {
    const auto read = [&](double start) {
        const ToneLevels own = levels_.around(history, start, p.bitLength);
        levels = levels_.blended(own, fitOverShare);
        return bitsAt(history, start, p.bitLength, levels_.blended(own, bitOverShare));
    };
    std::vector<bool> bits = read(p.start);
    if (p.forced) {
        if (allMark(bits) || !bits.back()) {
            // Nothing there after all, or a frame that does not close: take the edge found.
            p.forced = false;
            const ToneLevels atEdge =
                levels_.blended(levels_.around(history, edge, p.bitLength), fitOverShare);
            p.start = bestFit(history, edge, bit_ / 2, p.bitLength, atEdge).start;
            bits = read(p.start);
        } else {
            bits[0] = false;
        }
    }
    // Where a regular stream's start was due, a start bit lost in noise does not lose the
    // character: only a frame that is mark throughout, or one that does not close, is none.
    if (bits[0] && p.onDue && bits.back() && !allMark(bits)) bits[0] = false;
    // And there a stop bit that noise has taken only part of the way to space is a stop: the
    // next start comes where it is due all the same.
    if (!bits[0] && p.onDue && !bits.back() && anyMark(bits)) {
        const float clearSpace =
            corrects(levels) ? correctedMetric(0, levels.space, levels) : -levels.space;
        if (metricAt(history, windowEnd(p.start, frame_.bitsBeforeStop(), p.bitLength), levels) >
            stopDoubtShare * clearSpace)
            bits.back() = true;
    }
    return bits;
}

bool CharacterDecider::decideAt(const ToneHistory& history, double edge,
                                std::vector<DecodedCharacter>& out) {
    const int stopBit = frame_.bitsBeforeStop();
    if (windowEnd(edge + bit_ / 2, stopBit + settings_.atcBitsAfter, bit_ * rates_.longestScale()) +
            1 >=
        static_cast<double>(history.end()))
        return false;
    if (inOver_ && carrierDroppedBefore(history, edge)) {
        // The carrier dropped after the over's last character: noise alone follows.
        forgetOver();
    }
    if (inOver_ && (edge - lastStart_) / bit_ / frame_.baud > overGapSeconds) {
        // A new over: its sender's rate and levels are its own.
        forgetOver();
    }
    // In a regular stream a start bit lost in noise was due after the sender's usual stop; a
    // later edge is taken for it only if the character there does not fit.
    const bool lostStartPossible = steady_ && stops_.regular() && edge > dueStart() + bit_ / 2 &&
                                   edge < lastStart_ + 2 * (stopBit + 2) * lastBitLength_;
    if (!gate_.admits(history, edge, inOver_)) {
        starts_.reject(edge);
        return true;
    }
    // Deep in a fade's trough the edges are noise's: a regular stream's characters are taken
    // where its grid puts them, and the grid is held until the signal is back.
    inTrough_.reset();
    if (steady_ && stops_.regular() && loop_.period() &&
        trough_.holds(gate_.state().snrDb, secondsAt(edge))) {
        const double at = troughStart(edge);
        if (edge < at - bit_) {
            starts_.reject(edge);
            return true;
        }
        inTrough_ = at;
    }
    // Placing a character teaches the timing loop and the rate estimator; a decision that
    // waits for more of the history places it again from what they knew before. Only the grid
    // makes one wait, so they are kept only where it may.
    std::optional<std::pair<StreamTimingLoop, RateEstimator>> before;
    if (gridPlaces()) before.emplace(loop_, rates_);
    Placement p = place(history, edge, lostStartPossible);
    if (!placeOnGrid(history, p)) {
        loop_ = before->first;
        rates_ = std::move(before->second);
        return false;
    }
    ToneLevels levels;
    const std::vector<bool> bits = readBits(history, edge, p, levels);
    if (bits[0]) {
        // The start bit did not hold: noise, or a glitch. Hunt from here on.
        starts_.reject(edge);
        return true;
    }
    if (!gate_.carries(history, p.start, p.bitLength, inOver_, p.onDue)) {
        // The carrier has gone: what the filters hold is noise.
        starts_.reject(edge);
        steady_ = false;
        return true;
    }
    // Joined in the middle of a stream, or back in one whose last characters came with errors
    // (out of a deep fade or a burst of noise), a space data bit would pass for a start bit, and
    // each character after it be read a few bits off. The start is taken only if the next
    // characters follow it, each with its start and stop bit where they belong.
    const bool framingInDoubt = !inOver_ || !steady_ || troubleRun_ > 0;
    if (framingInDoubt && !starts_.idleBefore(history, p.start)) {
        const std::optional<bool> framed = followedInFrame(history, p.start, p.bitLength, levels);
        if (!framed) return false;
        if (!*framed || !bits.back()) {
            starts_.reject(edge);
            return true;
        }
    }
    const bool wasInOver = inOver_;
    trough_.delivered(gate_.state().snrDb, secondsAt(p.start));
    deliver(p.start, p.bitLength, bits, confidenceOf(history, p.start, p.bitLength, levels), out);
    gate_.delivered(history, p.start, p.bitLength, wasInOver);
    if (wasInOver) {
        const double stop = (p.start - lastStart_) / p.bitLength - stopBit;
        if (steady_ && troubleRun_ == 0 && stop > shortestStopTaught && stop < longestStopTaught) {
            stops_.add(stop);
            // A sender whose stops hardly vary: its next start is due after the usual one.
            if (!stops_.regular())
                loop_.unlock();
            else
                loop_.lock((stopBit + *stops_.regular()) * p.bitLength);
        }
    }
    learn(p, levels, out.back());
    return true;
}

void CharacterDecider::learn(const Placement& p, const ToneLevels& levels,
                             const DecodedCharacter& c) {
    levels_.follow(levels);
    inOver_ = true;
    // One character with errors in noise does not end a steady stream; two in a row do, or
    // three where each came where it was due.
    troubleRun_ = c.errors == 0 ? 0 : troubleRun_ + 1;
    steady_ = troubleRun_ < (p.onDue ? 3 : 2);
    if (steady_ && stops_.any()) {
        const double due = p.start + (frame_.bitsBeforeStop() + stops_.shortest()) * p.bitLength;
        starts_.holdOff(due - dueSlack * bit_);
    }
    // Only clean characters teach the sender's rate: a misread one would mislead it.
    if (troubleRun_ == 0) rates_.learn();
    lastStart_ = p.start;
    lastBitLength_ = p.bitLength;
}

std::vector<bool> CharacterDecider::bitsAt(const ToneHistory& history, double start,
                                           double bitLength, const ToneLevels& levels) const {
    std::vector<bool> bits;
    for (int bit = 0; bit <= frame_.bitsBeforeStop(); ++bit)
        bits.push_back(metricAt(history, windowEnd(start, bit, bitLength), levels) > 0);
    return bits;
}

std::optional<bool> CharacterDecider::followedInFrame(const ToneHistory& history, double start,
                                                      double bitLength,
                                                      const ToneLevels& levels) const {
    constexpr int following = 4;
    // A pause after a stop this long is the line idling: nothing more to check.
    constexpr double pauseBits = 3;
    const int stopBit = frame_.bitsBeforeStop();
    for (int k = 0; k < following; ++k) {
        const double from = std::ceil(windowEnd(start, stopBit, bitLength));
        const double until = from + pauseBits * bitLength;
        const double latest = windowEnd(until + bit_, stopBit + 1, bitLength) + 2;
        if (latest >= static_cast<double>(history.end())) return std::nullopt;
        double at = from;
        while (at < until) {
            const Tones t = history.tonesAt(at);
            if (t.mark - t.space < 0) break;
            ++at;
        }
        if (at >= until) return true;
        const Fit fit = bestFit(history, at + 1 - bitLength / 2, bit_ / 2, bitLength, levels);
        const std::vector<bool> bits = bitsAt(history, fit.start, bitLength, levels);
        if (bits.front() || !bits.back()) return false;
        start = fit.start;
    }
    return true;
}

float CharacterDecider::confidenceOf(const ToneHistory& history, double start, double bitLength,
                                     const ToneLevels& levels) const {
    // A clean bit's metric: the threshold corrector's for the tone keyed at its level, or the
    // stronger tone's level in the plain comparison.
    const bool corrected = corrects(levels);
    const float clean = corrected ? 0.5f * (levels.mark * levels.mark + levels.space * levels.space)
                                  : std::max(levels.mark, levels.space);
    if (!(clean > 0)) return 0;
    float least = 1;
    for (int bit = 0; bit <= frame_.bitsBeforeStop(); ++bit) {
        const float metric = metricAt(history, windowEnd(start, bit, bitLength), levels);
        // (the stop bit counts only as mark)
        const float margin = bit == frame_.bitsBeforeStop() ? metric : std::abs(metric);
        least = std::min(least, std::max(0.0f, margin / clean));
    }
    return least;
}

void CharacterDecider::deliver(double start, double bitLength, const std::vector<bool>& bits,
                               float confidence, std::vector<DecodedCharacter>& out) {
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
    if (!anyMark(bits)) {
        // A whole frame of space: a break. The line must return to mark before the next start.
        c.byte = 0;
        c.errors = pc::lsr::framingError | pc::lsr::breakInterrupt;
    }
    c.confidence = bits.back() ? confidence : 0;
    c.sample =
        std::llround((start + (stopBit + 0.5) * bitLength) * toInput_.scale + toInput_.offset);
    out.push_back(c);
    starts_.afterCharacter(start, stopBit, bitLength, (c.errors & pc::lsr::breakInterrupt) != 0);
    deliveredTo_ = starts_.earliest();
}

bool CharacterDecider::restartAtOnset(const ToneHistory& history, double edge) {
    // (onsets up to the end of the character at the edge)
    if (!onset_) {
        onset_ = onsets_.nextRise(history, edge + (frame_.bitsBeforeStop() + 1) * bit_);
        huntedBack_ = false;
    }
    if (!onset_) return false;
    const auto at = static_cast<double>(*onset_);
    // The filters rise within a bit of the carrier: the first start's edge comes about then,
    // where the space tone stands out of the noise before it (an edge in that noise would
    // place the first character early).
    // (the hunt, sent back a bit before the rise, finds its edges from half a bit before that)
    if (edge >= at - 1.5 * bit_ - 1 && edge <= at + 1.5 * bit_) {
        if (!spaceRisen(history, edge)) {
            starts_.reject(edge);
            return true;
        }
        onset_.reset();
        return false;
    }
    // Not yet reached, or a character at the edge that began in the noise before the carrier
    // came up, or a hunt that went past it (held off by noise taken for a steady stream): the
    // hunt goes back to where the carrier came up, as for a new over.
    if (edge < at - (frame_.bitsBeforeStop() + 1) * bit_) return false;
    if (edge > at && huntedBack_) {
        // Hunted from there already: the carrier came up with mark before its first start.
        onset_.reset();
        return false;
    }
    starts_.restart(*onset_ - static_cast<std::int64_t>(bit_), bit_, deliveredTo_);
    forgetOver();
    huntedBack_ = true;
    return true;
}

bool CharacterDecider::carrierDroppedBefore(const ToneHistory& history, double edge) {
    // (a character that starts a bit or two before the fall is noise for most of its bits)
    const double until = edge + 2 * bit_;
    if (!fall_ || static_cast<double>(*fall_) <= lastStart_)
        while ((fall_ = onsets_.nextFall(history, until)))
            if (static_cast<double>(*fall_) > lastStart_) break;
    return fall_ && static_cast<double>(*fall_) > lastStart_ && static_cast<double>(*fall_) < until;
}

bool CharacterDecider::spaceRisen(const ToneHistory& history, double edge) const {
    const auto rise = *onset_;
    const auto span = static_cast<std::int64_t>(risenReach * bit_);
    const auto perSample = [&](double power) { return power / static_cast<double>(span); };
    const double noise = perSample(history.noisePower(rise - span, rise)) / 2;
    const double carrier = perSample(history.signalPower(rise, rise + span)) - 2 * noise;
    const double least = std::min(mostSpaceOverNoise * noise,
                                  std::max(leastSpaceOverNoise * noise, risenSpaceShare * carrier));
    const float space = history.tonesAt(edge + bit_ / 2).space;
    return double{space} * space >= least;
}

std::optional<std::int64_t> CharacterDecider::sinceCarrierRose() const {
    const std::optional<std::int64_t> rise = onsets_.lastRise();
    if (!rise || static_cast<double>(*rise) < deliveredTo_) return std::nullopt;
    return std::max(static_cast<std::int64_t>(std::ceil(deliveredTo_)), *rise - onsets_.reach());
}

void CharacterDecider::decide(const ToneHistory& history, std::vector<DecodedCharacter>& out) {
    if (!active_) return;
    while (const std::optional<double> edge = starts_.nextEdge(history)) {
        if (restartAtOnset(history, *edge)) continue;
        if (!decideAt(history, *edge, out)) break;
    }
    gate_.watch(history, inOver_);
}

}  // namespace tu
