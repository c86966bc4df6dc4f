#include "tu/afsk_demodulator.h"

#include <algorithm>
#include <cmath>

namespace tu {

namespace {
// The ring of a demodulator on its own: what the front end needs held, at the input's rate.
std::unique_ptr<InputRing> ringFor(const DemodulatorSettings& settings) {
    return std::make_unique<InputRing>(
        static_cast<std::size_t>(ToneFrontEnd::heldSeconds * settings.tones.rate));
}
// A push is taken into the ring in pieces no longer than this, each decided before the next is
// pushed: a second, well within what the ring holds.
constexpr int pushPieceSeconds = 1;
// How many times what the gate asks of an over's first character the tracker's measure of the
// pair must reach for a carrier risen since the last character to be heard again: voice's
// harmonics reach the gate's now and then, hardly ever this.
constexpr double plainlyAlone = 4;
}  // namespace

AfskDemodulator::AfskDemodulator(const DemodulatorSettings& settings)
    : settings_(settings),
      ownInput_(ringFor(settings)),
      input_(*ownInput_),
      origin_(0),
      frontEnd_(settings.tones, input_, origin_),
      decider_(settings.decisions) {}

AfskDemodulator::AfskDemodulator(const DemodulatorSettings& settings, InputRing& input,
                                 std::int64_t from)
    : settings_(settings),
      input_(input),
      origin_(from),
      frontEnd_(settings.tones, input_, origin_),
      decider_(settings.decisions) {}

void AfskDemodulator::setFrame(const Frame& frame) {
    // The filters start empty, their output counted from 0 again: what they gave before the
    // change is of no use.
    frontEnd_.setBaud(frame.baud);
    filtered_ = 0;
    history_.clear(0);
    decider_.setFrame(
        frame, frontEnd_.outputRate(), 0,
        {static_cast<double>(frontEnd_.decimation()), static_cast<double>(frontEnd_.offset())});
}

std::int64_t AfskDemodulator::latency() const {
    return frontEnd_.delay() + decider_.lookahead() * frontEnd_.decimation();
}

void AfskDemodulator::push(std::span<const float> samples, std::vector<DecodedCharacter>& out) {
    // The whole push is decided at once, as it would be were the ring as long as the push.
    fresh_.clear();
    const auto piece = static_cast<std::size_t>(pushPieceSeconds * settings_.tones.rate);
    while (!samples.empty()) {
        const std::span<const float> now = samples.first(std::min(piece, samples.size()));
        samples = samples.subspan(now.size());
        input_.push(now);
        frontEnd_.take(input_.end(), fresh_);
    }
    decideFresh(out);
}

void AfskDemodulator::decideTo(std::int64_t end, std::vector<DecodedCharacter>& out) {
    fresh_.clear();
    frontEnd_.take(end, fresh_);
    decideFresh(out);
}

void AfskDemodulator::decideFresh(std::vector<DecodedCharacter>& out) {
    pushed_ = frontEnd_.taken();
    if (frontEnd_.pairMoves() != pairMoves_ || frontEnd_.settled() != settled_) {
        // The tracker has moved to another pair, or settled on its first: what was not yet
        // decided is heard again on that pair, as far back as the input is held, so that the
        // characters sent while it was finding the pair are not lost, and none is read from
        // the filters' move or from the filters on the pair before it.
        pairMoves_ = frontEnd_.pairMoves();
        settled_ = frontEnd_.settled();
        replayFrom(decider_.undecidedFrom());
    }
    const bool standsAlone =
        frontEnd_.standsAlone() >= plainlyAlone * settings_.decisions.gate.aloneRatio;
    if (standsAlone && !standsAlone_) {
        // The tracker has just seen the pair stand plainly alone: a carrier that came up since
        // the last character is heard again, so that its first characters are judged as the
        // pair it is, not on the spectrum of the noise before it (an update or two late).
        if (const std::optional<std::int64_t> rose = decider_.sinceCarrierRose()) replayFrom(*rose);
    }
    standsAlone_ = standsAlone;
    for (ToneSample& s : fresh_) {
        // The tracker's measure of the pair as it stood when the sample's window ended.
        const std::int64_t input = filtered_++ * frontEnd_.decimation() + frontEnd_.offset();
        s.standsAlone = static_cast<float>(frontEnd_.standsAloneAt(input));
        history_.append(s);
    }
    // Until the tracker has settled, the pair may move: nothing is decided yet.
    if (settled_) decider_.decide(history_, out);
    history_.forget(decider_.oldestNeeded());
}

void AfskDemodulator::replayFrom(std::int64_t from) {
    // (input no longer held must have been decided already: a push longer than what is held
    // is decided as it came)
    from = std::max(from, frontEnd_.earliestReplay());
    if (from > filtered_ || (from != decider_.undecidedFrom() && decider_.huntedTo() < from))
        return;
    fresh_.clear();
    frontEnd_.replay(from, fresh_);
    filtered_ = from;
    history_.clear(from);
    decider_.restartAt(from);
}

void AfskDemodulator::finish(std::vector<DecodedCharacter>& out) {
    // Silence releases what the filters still hold, and lets the decisions look past the end.
    const std::vector<float> silence(static_cast<std::size_t>(latency()), 0.0f);
    push(silence, out);
}

}  // namespace tu
