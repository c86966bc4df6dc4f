#include "tu/afsk_transmitter.h"

#include <utility>

#include "tu/sample_clock.h"

namespace tu {

namespace {

constexpr int outputBlocksPerSecond = 50;
constexpr double transitionBits = 0.18;  // each tone change glides over this much of a bit
constexpr pc::Ticks keyUpTicks = pc::ticksPerSecond / 50;  // the ramp down after release

SynthesizerSettings synthesizerSettings(const Settings& settings, int rate) {
    SynthesizerSettings synth;
    synth.markHz = settings.reverse ? settings.markHz + settings.shiftHz : settings.markHz;
    synth.spaceHz = settings.reverse ? settings.markHz : settings.markHz + settings.shiftHz;
    if (settings.autoMark) {  // nothing to follow when sending: the set tones
        synth.markHz = settings.markHz;
        synth.spaceHz = settings.markHz + settings.shiftHz;
    }
    synth.rate = rate;
    synth.transitionSeconds = transitionBits / 45.45;
    return synth;
}

}  // namespace

AfskTransmitter::AfskTransmitter(const Settings& settings, std::unique_ptr<SampleSink> output)
    : output_(std::move(output)),
      rate_(output_->rate()),
      synthesizer_(synthesizerSettings(settings, rate_)),
      figsAfterSpace_(settings.figsAfterSpace) {}

void AfskTransmitter::setFrame(const Frame& frame) {
    figuresAfterSpace_.reset();
    if (frame.decodable()) synthesizer_.setTransitionSeconds(transitionBits / frame.baud);
}

void AfskTransmitter::characterStarted(pc::Ticks now, std::uint8_t character,
                                       const pc::LineSettings& settings) {
    if (finished_) return;
    if (figsAfterSpace_ && settings.wordLength == 5 &&
        figuresAfterSpace_.figsNeededBefore(character)) {
        keying_.addCharacter(now, murrayFigs, settings);
        now += settings.frameTicks();
    }
    keying_.addCharacter(now, character, settings);
    busyUntil_ = now + settings.frameTicks();
}

void AfskTransmitter::setBreak(pc::Ticks now, bool on) {
    if (!finished_) keying_.setBreak(now, on);
}

void AfskTransmitter::setKeyed(pc::Ticks now, bool on) {
    figuresAfterSpace_.reset();  // a receiver's case is not known across a pause
    if (!finished_) keying_.setKeyed(now, on);
}

pc::Ticks AfskTransmitter::nextEventTime() const {
    if (finished_) return pc::never;
    return ticksOfSample(rendered_ + rate_ / outputBlocksPerSecond, rate_);
}

void AfskTransmitter::renderUntil(pc::Ticks time) {
    if (finished_) return;
    const std::int64_t end = sampleAtOrAfter(time, rate_);
    if (end <= rendered_) return;
    changes_.clear();
    keying_.takeChangesBefore(ticksOfSample(end, rate_), changes_);
    audio_.resize(static_cast<std::size_t>(end - rendered_));
    synthesizer_.render(rendered_, changes_, audio_);
    output_->write(audio_);
    rendered_ = end;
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
