#include "afsk_signal.h"

#include <cmath>

#include "tu/fsk_synthesizer.h"
#include "tu/line_keying.h"
#include "tu/sample_clock.h"
#include "tu/tone_pair.h"

namespace channel {

std::vector<float> afskSignal(std::span<const std::uint8_t> codes, const SignalSettings& s) {
    const double bitTicks = static_cast<double>(pc::ticksPerSecond) / s.baud;
    const double characterBits =
        1 + s.dataBits + (s.parity == pc::Parity::none ? 0 : 1) + s.stopBits + s.gapBits;
    const auto lead =
        static_cast<pc::Ticks>(s.leadSeconds * static_cast<double>(pc::ticksPerSecond));
    tu::LineKeying keying;
    keying.setKeyed(0, true);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto start =
            lead +
            static_cast<pc::Ticks>(std::llround(static_cast<double>(i) * characterBits * bitTicks));
        keying.addCharacter(start, codes[i], s.dataBits, s.parity, bitTicks);
    }
    const pc::Ticks end = 2 * lead + static_cast<pc::Ticks>(static_cast<double>(codes.size()) *
                                                            characterBits * bitTicks);
    std::vector<tu::KeyingChange> changes;
    keying.takeChangesBefore(end, changes);

    tu::SynthesizerSettings synth;
    tu::Settings pair;
    pair.markHz = s.markHz;
    pair.shiftHz = s.shiftHz;
    pair.reverse = s.reverse;
    const tu::TonePair tones = tu::tonePair(pair);
    synth.markHz = tones.markHz;
    synth.spaceHz = tones.spaceHz;
    synth.rate = s.rate;
    synth.transitionSeconds = 0.18 / s.baud;
    tu::FskSynthesizer synthesizer(synth);
    std::vector<float> out(static_cast<std::size_t>(tu::sampleAtOrAfter(end, s.rate)));
    synthesizer.render(0, changes, out);
    return out;
}

}  // namespace channel
