#include "tu/character_decider.h"

#include <algorithm>
#include <cmath>

#include "pc/uart.h"

namespace tu {

namespace {
// The timing loop's gains: the share of each character's timing error taken at once, and the
// share that goes into the period.
constexpr double phaseGain = 0.35;
constexpr double periodGain = 0.05;
// Characters with errors in a row that make the loop give up the stream's timing.
constexpr int unlockAfter = 2;
// How much stronger the space filter must be than the mark filter in a fresh start bit.
constexpr float freshStartMargin = 1.5f;
// The weight of each character in the average fit of each bit length.
constexpr double scaleAveraging = 0.05;
// The timings tried, in the filters' output samples.
constexpr double searchStep = 0.5;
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
    predicted_ = false;
    troubleRun_ = 0;
    scaleFit_.fill(0);
    scale_ = 4;
    fitted_ = 0;
}

double CharacterDecider::senderBitScale() const {
    return bitScales[scale_];
}

std::int64_t CharacterDecider::lookahead() const {
    // The latest window read (the stop bit's, for the latest timing tried) and the squelch's
    // span beyond the character's middle.
    const double bits = std::max<double>(2 + settings_.atcBits, settings_.squelchBits / 2.0);
    return static_cast<std::int64_t>(std::ceil(bits * bit_)) + 2;
}

std::int64_t CharacterDecider::oldestNeeded() const {
    return huntFrom_ -
           static_cast<std::int64_t>(
               (frame_.bitsBeforeStop() + 2 + settings_.atcBits + settings_.squelchBits) * bit_);
}

ToneSample CharacterDecider::sampleAt(const ToneHistory& history, double position) {
    const double whole = std::floor(position);
    const auto index = static_cast<std::int64_t>(whole);
    const ToneSample& a = history.at(index);
    if (index + 1 >= history.end()) return a;
    const ToneSample& b = history.at(index + 1);
    const auto f = static_cast<float>(position - whole);
    return {a.mark + f * (b.mark - a.mark), a.space + f * (b.space - a.space),
            a.noise + f * (b.noise - a.noise)};
}

float CharacterDecider::metricAt(const ToneHistory& history, double position) {
    const ToneSample s = sampleAt(history, position);
    return s.mark - s.space;
}

double CharacterDecider::windowEnd(double start, int bit, double bitLength) {
    return start + (bit + 1) * bitLength - 1;
}

double CharacterDecider::fitScore(const ToneHistory& history, double start,
                                  double bitLength) const {
    const int stopBit = frame_.bitsBeforeStop();
    double score = metricAt(history, windowEnd(start, stopBit, bitLength)) -
                   metricAt(history, windowEnd(start, 0, bitLength));
    for (int bit = 1; bit < stopBit; ++bit) {
        const float m = metricAt(history, windowEnd(start, bit, bitLength));
        const bool parityBit = bit == stopBit - 1 && frame_.parity != pc::Parity::none;
        if (parityBit && frame_.parity == pc::Parity::space) {
            score -= m;
        } else if (parityBit && frame_.parity == pc::Parity::mark) {
            score += m;
        } else {
            score += std::abs(m);
        }
    }
    return score;
}

CharacterDecider::Fit CharacterDecider::bestFit(const ToneHistory& history, double around,
                                                double reach, double bitLength) const {
    // Whole output samples first, then the halves either side of the best.
    Fit best{around};
    const double from = std::max(around - reach, earliestStart_);
    for (double start = from; start <= around + reach; start += 2 * searchStep) {
        const double score = fitScore(history, start, bitLength);
        if (score > best.score) best = {start, score};
    }
    const double coarse = best.start;
    for (const double start : {coarse - searchStep, coarse + searchStep}) {
        if (start < from || start > around + reach) continue;
        const double score = fitScore(history, start, bitLength);
        if (score > best.score) best = {start, score};
    }
    return best;
}

bool CharacterDecider::squelchOpen(const ToneHistory& history, double centre, double ratio) const {
    if (!settings_.squelch) return true;
    const double half = settings_.squelchBits * bit_ / 2;
    const auto from = static_cast<std::int64_t>(centre - half);
    const auto to = static_cast<std::int64_t>(centre + half);
    const double noise = history.noisePower(from, to);
    return noise > 0 && history.signalPower(from, to) > ratio * noise;
}

bool CharacterDecider::decideAt(const ToneHistory& history, double edge,
                                std::vector<DecodedCharacter>& out) {
    const int stopBit = frame_.bitsBeforeStop();
    const bool fitting = settings_.timing == Timing::bestFit;
    const double reach = fitting ? bit_ / 2 : 0;
    const double centre = edge + stopBit * bit_ / 2;
    if (windowEnd(edge + reach, stopBit + settings_.atcBits, bit_ * bitScales.back()) + 1 >=
            static_cast<double>(history.end()) ||
        static_cast<std::int64_t>(centre + settings_.squelchBits * bit_ / 2) >= history.end())
        return false;
    const bool continuing = fitting && predicted_;
    if (!squelchOpen(history, centre,
                     continuing ? settings_.squelchHoldRatio : settings_.squelchRatio)) {
        huntFrom_ = std::max<std::int64_t>(huntFrom_, std::llround(edge + bit_ / 2));
        predicted_ = false;
        return true;
    }
    // In a steady stream the start comes one character period after the last one: the fit
    // then only corrects the prediction, instead of standing alone.
    double start = edge;
    double bitLength = bit_;
    if (fitting) {
        const double searchReach = continuing ? bit_ / 4 : reach;
        // A fresh start tries every bit length; a steady stream the one found and its
        // neighbours.
        const std::size_t first = continuing && scale_ > 0 ? scale_ - 1 : 0;
        const std::size_t last =
            continuing ? std::min(scale_ + 1, bitScales.size() - 1) : bitScales.size() - 1;
        std::array<Fit, bitScales.size()> fits;
        double top = 0;
        for (std::size_t i = first; i <= last; ++i) {
            fits[i] = bestFit(history, edge, searchReach, bit_ * bitScales[i]);
            top = std::max(top, fits[i].score);
        }
        if (top > 0) {
            // A plain mean over the first characters, then a running average.
            const double weight = std::max(scaleAveraging, 1.0 / static_cast<double>(++fitted_));
            for (std::size_t i = first; i <= last; ++i)
                scaleFit_[i] += weight * (fits[i].score / top - scaleFit_[i]);
            std::size_t chosen = first;
            for (std::size_t i = first; i <= last; ++i) {
                if (scaleFit_[i] > scaleFit_[chosen]) chosen = i;
            }
            scale_ = chosen;
        }
        bitLength = bit_ * bitScales[scale_];
        start = fits[scale_].start;
        if (continuing) {
            const double error = start - edge;
            start = edge + phaseGain * error;
            period_ += periodGain * error;
        } else {
            period_ = (stopBit + frame_.stopHalfBits / 2.0) * bitLength;
        }
    }
    const ToneLevels levels = levelsAround(history, start, bitLength);
    std::vector<bool> bits;
    for (int bit = 0; bit <= stopBit; ++bit) {
        const ToneSample s = sampleAt(history, windowEnd(start, bit, bitLength));
        bits.push_back(
            (settings_.atc ? correctedMetric(s.mark, s.space, levels) : s.mark - s.space) > 0);
    }
    // In a steady stream a start bit lost in noise does not lose the character; only a frame
    // that is mark throughout means that the stream has paused.
    const bool allMark = std::all_of(bits.begin(), bits.end(), [](bool b) { return b; });
    if (continuing && !allMark) bits[0] = false;
    // A fresh start must show the space tone clearly over the mark: not a signal's onset out of
    // silence or noise, where the two filters stand about even.
    if (!continuing && !bits[0]) {
        const ToneSample s = sampleAt(history, windowEnd(start, 0, bitLength));
        if (s.space < freshStartMargin * s.mark) bits[0] = true;
    }
    if (bits[0]) {
        // The start bit did not hold: noise, or the stream paused. Hunt from here on.
        huntFrom_ = std::max<std::int64_t>(huntFrom_, std::llround(edge + bit_ / 2) + 1);
        predicted_ = false;
        return true;
    }
    deliver(start, bitLength, bits, out);
    // Stop bits at space or parity errors say that the timing may be lost: find the next start
    // bit afresh.
    troubleRun_ = out.back().errors == 0 ? 0 : troubleRun_ + 1;
    predicted_ = fitting && troubleRun_ < unlockAfter && !waitForMark_;
    predictedStart_ = start + period_;
    return true;
}

ToneLevels CharacterDecider::levelsAround(const ToneHistory& history, double start,
                                          double bitLength) const {
    LevelEstimator estimator;
    const int last = frame_.bitsBeforeStop() + settings_.atcBits;
    for (int bit = -settings_.atcBits; bit <= last; ++bit) {
        const double position = windowEnd(start, bit, bitLength);
        if (position < static_cast<double>(history.begin()) ||
            position >= static_cast<double>(history.end()))
            continue;
        const ToneSample s = sampleAt(history, position);
        estimator.add(s.mark, s.space);
    }
    return estimator.levels();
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
    huntFrom_ = static_cast<std::int64_t>(std::ceil(windowEnd(start, stopBit, bitLength)));
    earliestStart_ = start + (stopBit + 0.5) * bitLength;
}

void CharacterDecider::decide(const ToneHistory& history, std::vector<DecodedCharacter>& out) {
    if (!active_) return;
    huntFrom_ = std::max(huntFrom_, history.begin());
    while (huntFrom_ < history.end()) {
        if (waitForMark_) {
            if (metricAt(history, static_cast<double>(huntFrom_)) > 0) waitForMark_ = false;
            ++huntFrom_;
            continue;
        }
        if (predicted_) {
            if (!decideAt(history, predictedStart_, out)) return;
            continue;
        }
        // The first window that holds more space than mark ends about half a bit after the
        // start bit's edge.
        std::int64_t i = huntFrom_;
        while (i < history.end() && metricAt(history, static_cast<double>(i)) >= 0)
            ++i;
        huntFrom_ = i;
        if (i == history.end()) return;
        if (!decideAt(history, static_cast<double>(i) + 1 - bit_ / 2, out)) return;
    }
}

}  // namespace tu
