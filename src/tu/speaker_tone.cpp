/*
 * Turns speaker tone changes into samples for the sink. A change renders the old tone up to its
 * own time before the new pitch is set, and a timed event renders the rest block by block until
 * the tail has passed. Both share the phase, level and write position, so the wave runs on
 * unbroken across blocks.
 */
#include "tu/speaker_tone.h"

#include <algorithm>
#include <utility>

namespace tu {

SpeakerTone::SpeakerTone(std::unique_ptr<SampleSink> sink) : sink_(std::move(sink)) {}

void SpeakerTone::attach(pc::Machine& machine) {
    machine.addObserver(this);
    machine.addEventSource(this);
}

std::int64_t SpeakerTone::sampleAt(pc::Ticks time) const {
    const std::int64_t rate = sink_->rate();
    // Whole seconds and the remainder are converted apart, which keeps the products small; the
    // result rounds down.
    return time / pc::ticksPerSecond * rate + time % pc::ticksPerSecond * rate / pc::ticksPerSecond;
}

void SpeakerTone::toneChanged(pc::Ticks now, std::optional<int> hz) {
    if (next_ == pc::never) {
        written_ = sampleAt(now);  // after silence, the wave starts where the tone does
        next_ = now + block;
    } else {
        renderUntil(now);
    }
    hz_ = hz.value_or(0);
    if (hz_ == 0) silentSince_ = now;
}

void SpeakerTone::renderUntil(pc::Ticks time) {
    const std::int64_t end = sampleAt(time);
    if (end <= written_) return;
    const double rate = sink_->rate();
    // The level's step per sample: at 8000 samples a second, 1/16, so full swing takes 16 samples.
    const double ramp = 1.0 / (0.002 * rate);
    samples_.resize(static_cast<std::size_t>(end - written_));
    for (float& sample : samples_) {
        const double target = hz_ > 0 ? 1.0 : 0.0;
        level_ =
            level_ < target ? std::min(target, level_ + ramp) : std::max(target, level_ - ramp);
        // With the tone off the phase stands still, and the held value fades out with the level.
        if (hz_ > 0) {
            phase_ += hz_ / rate;
            if (phase_ >= 1) phase_ -= 1;
        }
        const double square = phase_ < 0.5 ? 1.0 : -1.0;  // the speaker is driven on and off
        sample = static_cast<float>(square * level_ * volume);
    }
    sink_->write(samples_);
    written_ = end;
}

void SpeakerTone::runEvent(pc::Machine& machine) {
    const pc::Ticks now = machine.now();
    renderUntil(now);
    // A tone that returns within the tail finds the blocks still running.
    const bool quiet = hz_ == 0 && level_ == 0 && now - silentSince_ >= tail;
    next_ = quiet ? pc::never : now + block;
}

}  // namespace tu
