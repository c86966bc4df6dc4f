#include "tu/afsk_transmitter.h"

#include <utility>

#include "tu/sample_clock.h"
#include "tu/tone_pair.h"

namespace tu {

namespace {

constexpr int outputBlocksPerSecond = 50;
constexpr double transitionBits = 0.18;  // each tone change glides over this much of a bit
constexpr pc::Ticks keyUpTicks = pc::ticksPerSecond / 50;  // the ramp down after release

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
      synthesizer_(synthesizerSettings(settings, rate_)) {}

void AfskTransmitter::setFrame(const Frame& frame) {
    if (frame.decodable()) synthesizer_.setTransitionSeconds(transitionBits / frame.baud);
}

void AfskTransmitter::characterStarted(pc::Ticks now, std::uint8_t character,
                                       const pc::LineSettings& settings) {
    if (!finished_) keying_.addCharacter(now, character, settings);
}

void AfskTransmitter::setBreak(pc::Ticks now, bool on) {
    if (!finished_) keying_.setBreak(now, on);
}

void AfskTransmitter::setKeyed(pc::Ticks now, bool on) {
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
