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
}  // namespace

CharacterDecider::CharacterDecider(const DeciderSettings& settings) : settings_(settings) {}

void CharacterDecider::setFrame(const Frame& frame, int rate, std::int64_t from) {
    frame_ = frame;
    active_ = frame.decodable();
    bit_ = frame.samplesPerBit(rate);
    huntFrom_ = from;
    earliestStart_ = static_cast<double>(from);
    waitForMark_ = false;
    predicted_ = false;
    troubleRun_ = 0;
    scaleFit_.fill(0);
    scale_ = 4;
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

float CharacterDecider::metricAt(const ToneHistory& history, std::int64_t index) const {
    const ToneSample& s = history.at(index);
    return s.mark - s.space;
}

std::int64_t CharacterDecider::windowEnd(double start, int bit, double bitLength) {
    return std::llround(start + (bit + 1) * bitLength) - 1;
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
    Fit best{around};
    for (double start = std::max(around - reach, earliestStart_); start <= around + reach;
         start += 1) {
        const double score = fitScore(history, start, bitLength);
        if (score > best.score) best = {start, score};
    }
    return best;
}

bool CharacterDecider::squelchOpen(const ToneHistory& history, double centre) const {
    if (!settings_.squelch) return true;
    const double half = settings_.squelchBits * bit_ / 2;
    const auto from = static_cast<std::int64_t>(centre - half);
    const auto to = static_cast<std::int64_t>(centre + half);
    const double noise = history.noisePower(from, to);
    return noise > 0 && history.signalPower(from, to) > settings_.squelchRatio * noise;
}

bool CharacterDecider::decideAt(const ToneHistory& history, double edge,
                                std::vector<DecodedCharacter>& out) {
    const int stopBit = frame_.bitsBeforeStop();
    const bool fitting = settings_.timing == Timing::bestFit;
    const double reach = fitting ? bit_ / 2 : 0;
    const double centre = edge + stopBit * bit_ / 2;
    if (windowEnd(edge + reach, stopBit + settings_.atcBits, bit_ * bitScales.back()) >=
            history.end() ||
        static_cast<std::int64_t>(centre + settings_.squelchBits * bit_ / 2) >= history.end())
        return false;
    if (!squelchOpen(history, centre)) {
        huntFrom_ = std::max<std::int64_t>(huntFrom_, std::llround(edge + bit_ / 2));
        predicted_ = false;
        return true;
    }
    // In a steady stream the start comes one character period after the last one: the fit
    // then only corrects the prediction, instead of standing alone.
    const bool continuing = fitting && predicted_;
    double start = edge;
    double bitLength = bit_;
    if (fitting) {
        const double searchReach = continuing ? bit_ / 4 : reach;
        std::array<Fit, bitScales.size()> fits;
        double top = 0;
        for (std::size_t i = 0; i < bitScales.size(); ++i) {
            fits[i] = bestFit(history, edge, searchReach, bit_ * bitScales[i]);
            top = std::max(top, fits[i].score);
        }
        if (top > 0) {
            for (std::size_t i = 0; i < bitScales.size(); ++i)
                scaleFit_[i] += scaleAveraging * (fits[i].score / top - scaleFit_[i]);
            scale_ = static_cast<std::size_t>(std::max_element(scaleFit_.begin(), scaleFit_.end()) -
                                              scaleFit_.begin());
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
        const ToneSample& s = history.at(windowEnd(start, bit, bitLength));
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
        const ToneSample& s = history.at(windowEnd(start, 0, bitLength));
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
        const std::int64_t index = windowEnd(start, bit, bitLength);
        if (index < history.begin() || index >= history.end()) continue;
        estimator.add(history.at(index).mark, history.at(index).space);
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
    c.sample = std::llround(start + (stopBit + 0.5) * bitLength);
    out.push_back(c);
    huntFrom_ = windowEnd(start, stopBit, bitLength) + 1;
    earliestStart_ = start + (stopBit + 0.5) * bitLength;
}

void CharacterDecider::decide(const ToneHistory& history, std::vector<DecodedCharacter>& out) {
    if (!active_) return;
    huntFrom_ = std::max(huntFrom_, history.begin());
    while (huntFrom_ < history.end()) {
        if (waitForMark_) {
            if (metricAt(history, huntFrom_) > 0) waitForMark_ = false;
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
        while (i < history.end() && metricAt(history, i) >= 0)
            ++i;
        huntFrom_ = i;
        if (i == history.end()) return;
        if (!decideAt(history, static_cast<double>(i) + 1 - bit_ / 2, out)) return;
    }
}

}  // namespace tu
