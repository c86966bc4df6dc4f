/*
 * Turns timed mark, space and keying changes into a sine wave. Each change starts a glide of tone
 * or level, and every sample reads both, for its frequency and its amplitude. Glides and phase
 * carry over between calls, so blocks and changes must come in time order.
 */
#include "tu/fsk_synthesizer.h"

#include <cmath>
#include <numbers>

#include "tu/sample_clock.h"

namespace tu {

double FskSynthesizer::Glide::at(double t, double length) const {
    const double x = (t - start) / length;
    // A glide that starts later holds its old value until then.
    if (x <= 0) return from;
    if (x >= 1) return to;
    return from + (to - from) * 0.5 * (1 - std::cos(std::numbers::pi * x));
}

FskSynthesizer::FskSynthesizer(const SynthesizerSettings& settings) : settings_(settings) {}

void FskSynthesizer::render(std::int64_t firstSample, std::span<const KeyingChange> changes,
                            std::span<float> out) {
    const double rate = settings_.rate;
    const double halfShift = (settings_.spaceHz - settings_.markHz) / 2;
    const double centre = (settings_.markHz + settings_.spaceHz) / 2;
    const auto apply = [&](const KeyingChange& change, double now) {
        // A late change counts from the previous sample: from its own time the glide would be
        // partly over, and the signal would jump.
        const double when = std::max(
            static_cast<double>(change.time) / static_cast<double>(pc::ticksPerSecond), now);
        const double tone = change.space ? -1 : 1;
        // Starts from the value reached so far: a change back to mark halfway to space glides from
        // 0, not from -1.
        if (tone != tone_.to) tone_ = {tone_.at(when, settings_.transitionSeconds), tone, when};
        const double level = change.keyed ? 1 : 0;
        if (level != level_.to) level_ = {level_.at(when, settings_.rampSeconds), level, when};
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t index = firstSample + static_cast<std::int64_t>(i);
        const double t = static_cast<double>(index) / rate;
        const pc::Ticks ticks = ticksOfSample(index, settings_.rate);
        for (; next < changes.size() && changes[next].time <= ticks; ++next)
            apply(changes[next], t - 1 / rate);
        // With the default tones, +1 gives 2210 - 85 = 2125 Hz and -1 gives 2295.
        const double frequency = centre - halfShift * tone_.at(t, settings_.transitionSeconds);
        const double level = level_.at(t, settings_.rampSeconds);
        out[i] = static_cast<float>(settings_.amplitude * level *
                                    std::sin(2 * std::numbers::pi * phase_));
        phase_ += frequency / rate;
        // Dropping whole cycles leaves the sine as it was and keeps the phase precise in long
        // transmissions.
        phase_ -= std::floor(phase_);
    }
    // Changes after the last sample: their glides begin at their own times, in the next call.
    const double end =
        static_cast<double>(firstSample + static_cast<std::int64_t>(out.size())) / rate;
    for (; next < changes.size(); ++next)
        apply(changes[next], end - 1 / rate);
}

}  // namespace tu
