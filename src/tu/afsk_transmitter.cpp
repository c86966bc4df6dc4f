#include "tu/afsk_transmitter.h"

#include <algorithm>
#include <utility>

#include "tu/sample_clock.h"
#include "tu/tone_pair.h"

namespace tu {

namespace {

constexpr int outputBlocksPerSecond = 50;
constexpr double transitionBits = 0.18;  // each tone change glides over this much of a bit
constexpr pc::Ticks keyUpTicks = pc::ticksPerSecond / 50;  // the ramp down after release
// No diddle this soon after the break changed: the Morse identification's gaps stay quiet.
constexpr pc::Ticks diddleAfterBreakTicks = pc::ticksPerSecond;

SynthesizerSettings synthesizerSettings(const Settings& settings, int rate) {
    SynthesizerSettings synth;
    // With --mark auto there is nothing to follow when sending: the set pair.
    const TonePair tones = tonePair(settings);
    synth.markHz = tones.markHz;
    synth.spaceHz = tones.spaceHz;
    synth.rate = rate;
    synth.transitionSeconds = transitionBits / 45.45;
    return synth;
}

}  // namespace

AfskTransmitter::AfskTransmitter(const Settings& settings, std::unique_ptr<SampleSink> output)
    : output_(std::move(output)),
      rate_(output_->rate()),
      synthesizer_(synthesizerSettings(settings, rate_)),
      figsAfterSpace_(settings.figsAfterSpace),
      diddle_(settings.diddle) {}

void AfskTransmitter::setLineSettings(const pc::LineSettings& settings) {
    lineSettings_ = settings;
}

void AfskTransmitter::setFrame(const Frame& frame) {
    figuresAfterSpace_.reset();
    if (frame.decodable()) synthesizer_.setTransitionSeconds(transitionBits / frame.baud);
}

void AfskTransmitter::characterStarted(pc::Ticks now, std::uint8_t character,
                                       const pc::LineSettings& settings) {
    if (finished_) return;
    lineSettings_ = settings;
    diddling_ = false;
    now = std::max(now, busyUntil_);  // after a diddle under way
    // The case is followed whether or not the FIGS is added: a diddle sends its shift code.
    if (settings.wordLength == 5 && figuresAfterSpace_.figsNeededBefore(character) &&
        figsAfterSpace_) {
        keying_.addCharacter(now, murrayFigs, settings);
        now += settings.frameTicks();
    }
    keying_.addCharacter(now, character, settings);
    busyUntil_ = paceUntil_ = now + settings.frameTicks();
}

void AfskTransmitter::setBreak(pc::Ticks now, bool on) {
    breakOn_ = on;
    lastBreakChange_ = now;
    if (!finished_) keying_.setBreak(now, on);
}

void AfskTransmitter::setKeyed(pc::Ticks now, bool on) {
    figuresAfterSpace_.reset();  // a receiver's case is not known across a pause
    keyed_ = on;
    diddling_ = false;
    if (on) busyUntil_ = std::max(busyUntil_, now);
    if (!finished_) keying_.setKeyed(now, on);
}

pc::Ticks AfskTransmitter::nextEventTime() const {
    if (finished_) return pc::never;
    return nextBlockTime_(rendered_ + rate_ / outputBlocksPerSecond, rate_);
}

void AfskTransmitter::renderUntil(pc::Ticks time) {
    if (finished_) return;
    const std::int64_t end = sampleAtOrAfter(time, rate_);
    if (end <= rendered_) return;
    changes_.clear();
    addDiddlesBefore(ticksOfSample(end, rate_));
    keying_.takeChangesBefore(ticksOfSample(end, rate_), changes_);
    audio_.resize(static_cast<std::size_t>(end - rendered_));
    synthesizer_.render(rendered_, changes_, audio_);
    output_->write(audio_);
    rendered_ = end;
}

// The first diddle goes out when the line has been idle for a whole character, the next ones
// back to back, each the shift code of the case last sent.
void AfskTransmitter::addDiddlesBefore(pc::Ticks end) {
    if (!diddle_ || !keyed_ || breakOn_ || !lineSettings_ || lineSettings_->wordLength != 5) return;
    const pc::Ticks frame = lineSettings_->frameTicks();
    pc::Ticks next =
        std::max({busyUntil_ + (diddling_ ? 0 : frame), lastBreakChange_ + diddleAfterBreakTicks,
                  ticksOfSample(rendered_, rate_)});
    while (next < end) {
        keying_.addCharacter(next, figuresAfterSpace_.figures() ? murrayFigs : murrayLtrs,
                             *lineSettings_);
        busyUntil_ = next + frame;
        diddling_ = true;
        next = busyUntil_;
    }
}

void AfskTransmitter::finish(pc::Ticks now) {
    if (finished_) return;
    setKeyed(now, false);
    setBreak(now, false);
    renderUntil(now + keyUpTicks);
    output_->close();
    finished_ = true;
}

}  // namespace tu
