/*
 * Turns lists of character codes into the audio of an AFSK station in two passes. The first lays
 * the overs on one time axis in pc::Ticks, entering carrier and character keying into a
 * tu::LineKeying and noting the samples at which each code begins and ends. The second takes those
 * keying changes and synthesizes the whole stretch at once, its length set by the end that the
 * first pass returned. The random lengths come from one generator seeded from the settings, so
 * equal input gives an equal signal.
 */
#include "afsk_signal.h"

#include <cmath>
#include <random>

#include "murray/code_tables.h"
#include "tu/fsk_synthesizer.h"
#include "tu/line_keying.h"
#include "tu/sample_clock.h"
#include "tu/tone_pair.h"

namespace channel {

namespace {

// Keys the overs into `keying`, noting where each code went; returns when the last ends.
pc::Ticks keyOvers(std::span<const std::vector<std::uint8_t>> overs, const SignalSettings& s,
                   bool keyDownAfterLast, tu::LineKeying& keying, std::vector<KeyedCode>& keyed) {
    constexpr double tick = static_cast<double>(pc::ticksPerSecond);
    const double bitTicks = tick / s.baud;
    const double frameBits = 1 + s.dataBits + (s.parity == pc::Parity::none ? 0 : 1);
    const auto lead = static_cast<pc::Ticks>(s.leadSeconds * tick);
    std::mt19937_64 random(s.seed);
    const auto between = [&](double low, double high) {
        // A maximum at or below the minimum, such as the default 0, gives the fixed value and
        // draws nothing from the generator.
        return high > low ? std::uniform_real_distribution<double>(low, high)(random) : low;
    };
    const bool typed = s.keysPerSecondMin > 0 && s.keysPerSecondMax > 0;
    const bool murrayShifts = s.dataBits == 5;
    auto overStart = static_cast<pc::Ticks>(s.quietBeforeSeconds * tick);
    for (std::size_t over = 0; over < overs.size(); ++over) {
        keying.setKeyed(overStart, true);
        const pc::Ticks origin = overStart + lead;
        double bits = 0;         // from the origin to the next start bit, at the least
        double keyTicks = 0;     // when the last key was pressed, from the origin
        bool shiftSent = false;  // the last code was a case shift, for the key that follows
        for (const std::uint8_t code : overs[over]) {
            const bool shift = murrayShifts && (code == murray::LTRS || code == murray::FIGS);
            // A key pressed: its case shift, if it needs one, goes out with it.
            if (typed && !shiftSent) {
                const double seconds = between(1 / s.keysPerSecondMax, 1 / s.keysPerSecondMin);
                keyTicks += seconds * tick;
                // The press times run on even while the line is busy, so keys that queue up go out
                // back to back. At 45.45 baud a key at 0.2 s is due at bit 9.09, but waits if the
                // previous character lasts longer.
                bits = std::max(bits, keyTicks / bitTicks);
            }
            shiftSent = shift;
            // Each start is rounded from the exact bit count since the origin, so rounding errors
            // do not add up over a long over.
            const pc::Ticks start = origin + static_cast<pc::Ticks>(std::llround(bits * bitTicks));
            keying.addCharacter(start, code, s.dataBits, s.parity, bitTicks);
            const auto end =
                origin + static_cast<pc::Ticks>(std::llround((bits + frameBits + 1) * bitTicks));
            keyed.push_back({tu::sampleAtOrAfter(start, s.rate), tu::sampleAtOrAfter(end, s.rate)});
            bits +=
                frameBits + between(s.stopBits, s.stopBitsMax) + between(s.gapBits, s.gapBitsMax);
        }
        const pc::Ticks last = origin + static_cast<pc::Ticks>(bits * bitTicks) + lead;
        // Leaving here keeps the carrier keyed to the end; otherwise the gap after the last over
        // is part of the returned length.
        if (over + 1 == overs.size() && !keyDownAfterLast) return last;
        keying.setKeyed(last, false);
        overStart = last + static_cast<pc::Ticks>(s.overGapSeconds * tick);
    }
    return overStart;
}

std::vector<float> render(tu::LineKeying& keying, pc::Ticks end, const SignalSettings& s) {
    std::vector<tu::KeyingChange> changes;
    keying.takeChangesBefore(end, changes);
    tu::Settings pair;
    pair.markHz = s.markHz;
    pair.shiftHz = s.shiftHz;
    pair.reverse = s.reverse;
    const tu::TonePair tones = tu::tonePair(pair);
    tu::SynthesizerSettings synth;
    synth.markHz = tones.markHz;
    synth.spaceHz = tones.spaceHz;
    synth.rate = s.rate;
    // The tone change takes 18 % of a bit, about 4 ms at 45.45 baud.
    synth.transitionSeconds = 0.18 / s.baud;
    tu::FskSynthesizer synthesizer(synth);
    std::vector<float> out(static_cast<std::size_t>(tu::sampleAtOrAfter(end, s.rate)));
    synthesizer.render(0, changes, out);
    return out;
}

}  // namespace

Transmission afskTransmission(std::span<const std::vector<std::uint8_t>> overs,
                              const SignalSettings& s, bool keyDownAtEnd) {
    Transmission t;
    tu::LineKeying keying;
    const pc::Ticks end = keyOvers(overs, s, keyDownAtEnd, keying, t.keyed);
    t.audio = render(keying, end, s);
    return t;
}

std::vector<float> afskSignal(std::span<const std::uint8_t> codes, const SignalSettings& s) {
    const std::vector<std::vector<std::uint8_t>> over{{codes.begin(), codes.end()}};
    return afskTransmission(over, s, false).audio;
}

}  // namespace channel
