/*
 * Builds the audio of a radio scene together with the text and codes that a perfect receiver would
 * get from it. The text is cut into overs, coded and keyed into a signal, which then goes through
 * the channel; a neighbour, a voice and the second stereo channel are added after that, and
 * scaling comes near the end. The power of the wanted signal is measured once, before the channel,
 * and the levels of the other sounds are set against it.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "station_text.h"
#include "voice_like.h"

namespace channel {

// Each piece runs to the last blank within reach: "CQ CQ DE K1ABC" with 7 characters gives "CQ
// CQ", "DE" and "K1ABC". `characters` must be above 0, or `at` would never move on; renderScene
// keeps to that.
std::vector<std::string> oversOf(const std::string& text, std::size_t characters) {
    std::vector<std::string> overs;
    std::string flat = text;
    for (char& c : flat) {
        if (c == '\n') c = ' ';
    }
    std::size_t at = 0;
    while (at < flat.size()) {
        at = flat.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        std::size_t end = std::min(flat.size(), at + characters);
        if (end < flat.size()) {
            // The search includes the blank at `end` itself, so a word that just fits stays whole.
            // A word longer than the piece has no blank after `at` and is cut.
            const std::size_t blank = flat.rfind(' ', end);
            if (blank != std::string::npos && blank > at) end = blank;
        }
        overs.push_back(flat.substr(at, end - at) + '\n');
        at = end;
    }
    return overs;
}

namespace {

// The frames of a stereo file: the signal in one channel or both, and in the other channel
// noise of the level the signal's has (none when the scene has none).
std::vector<float> stereo(const Scene& scene, const std::vector<float>& mono, double signalPower) {
    std::vector<float> other = mono;
    if (scene.channels != Channels::both) {
        // White noise spreads over the band up to half the rate, so its total power grows with the
        // rate: 10 dB at a rate of 12000 gives 0.1 * 2 = 0.2 times the signal's power.
        const double noisePower = scene.channel.snrDb
                                      ? signalPower / std::pow(10.0, *scene.channel.snrDb / 10) *
                                            scene.signal.rate / 6000.0
                                      : 0;
        other = whiteNoise(mono.size(), noisePower, scene.channel.seed + 11);
    }
    const bool signalLeft = scene.channels != Channels::right;
    std::vector<float> frames(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
        frames[2 * i] = signalLeft ? mono[i] : other[i];
        frames[2 * i + 1] = signalLeft ? other[i] : mono[i];
    }
    return frames;
}

}  // namespace

SceneAudio renderScene(const Scene& scene) {
    SceneAudio out;
    SignalSettings signal = scene.signal;
    if (scene.ascii) {
        signal.dataBits = 7;
        signal.parity = pc::Parity::space;
    }
    const auto codesOf = [&](const std::string& text) {
        if (scene.ascii) return asciiCodesOf(text);
        return murrayCodesOf(text, scene.spaceShifts);
    };
    const auto printable = [&](const std::string& text) {
        return scene.ascii ? text : murrayPrintable(text);
    };
    std::vector<std::vector<std::uint8_t>> overs;
    if (scene.overCharacters == 0) {
        overs.push_back(codesOf(scene.text));
        out.sent = printable(scene.text);
    } else {
        for (const std::string& over : oversOf(scene.text, scene.overCharacters)) {
            // Murray codes start with LTRS on each call, so every over begins in a known case.
            overs.push_back(codesOf(over));
            out.sent += printable(over);
        }
    }
    for (const auto& over : overs)
        out.codes.insert(out.codes.end(), over.begin(), over.end());
    Transmission wanted;
    if (scene.ownTransmitter) {
        tu::Settings ours;
        ours.markHz = signal.markHz;
        ours.shiftHz = signal.shiftHz;
        ours.reverse = signal.reverse;
        wanted.audio = ownTransmission(scene.text, ours, *scene.ownTransmitter);
        // It sends a FIGS again after a space before figures (and when it sends them is its
        // own: no keying is known).
        out.codes = murrayCodesOf(scene.text, SpaceShifts::figsAfterSpace);
    } else {
        wanted = afskTransmission(overs, signal, scene.overCharacters != 0);
    }
    out.keyed = std::move(wanted.keyed);
    // Taken before the silencing below, which would leave nothing to set the levels against.
    const double power = keyedPower(wanted.audio);
    if (scene.stationSilent) {
        // What else is heard is set against the signal that is not sent.
        std::ranges::fill(wanted.audio, 0.0f);
        out.sent.clear();
        out.codes.clear();
        out.keyed.clear();
    }
    ChannelSettings heard = scene.channel;
    heard.referencePower = power;
    out.audio = passThroughChannel(wanted.audio, signal.rate, heard);

    if (scene.neighbour) {
        // Copied from the wanted signal, so it shares its rate, baud and data bits. It is mixed in
        // after the channel and so does not fade with the wanted station.
        SignalSettings other = signal;
        other.markHz += scene.neighbour->offsetHz;
        other.leadSeconds = 0;
        other.stopBitsMax = other.gapBits = other.gapBitsMax = 0;
        other.keysPerSecondMin = other.keysPerSecondMax = 0;
        const double seconds = static_cast<double>(out.audio.size()) / signal.rate;
        // A Murray character takes at least 7 bits (start, five data, stop), so this text outlasts
        // the audio: 60 s at 45 baud asks for 385 + 10 = 395 characters.
        const auto characters = static_cast<std::size_t>(seconds * signal.baud / 7) + 10;
        const std::string text = stationText(characters, scene.neighbour->seed);
        mixIn(out.audio, afskSignal(codesOf(text), other), scene.neighbour->levelDb, power);
    }
    if (scene.voiceDb) {
        mixIn(out.audio, voiceLike(out.audio.size(), signal.rate, 1.0, scene.channel.seed + 7),
              *scene.voiceDb, power);
    }
    // Comes after the neighbour and the voice, so that the other channel holds noise alone, and
    // before the scaling, so that both channels are scaled together.
    if (scene.channels != Channels::mono) {
        out.audio = stereo(scene, out.audio, power);
        out.channels = 2;
    }
    if (scene.unclipped) {
        fitPeaksToFullScale(out.audio);
    } else {
        fitToFullScale(out.audio);
    }
    // Only the first sample of the frame is set, the left one in stereo: 0.5 s at 8000 is sample
    // 4000 in mono and 8000 in stereo. Times past the end are ignored.
    const auto put = [&](double seconds, float value) {
        const auto i = static_cast<std::size_t>(std::llround(seconds * signal.rate)) *
                       static_cast<std::size_t>(out.channels);
        if (i < out.audio.size()) out.audio[i] = value;
    };
    // Put in after the scaling, since a NaN or an infinity in the audio would upset any peak or
    // gain worked out from it.
    for (const double t : scene.nanAt)
        put(t, std::numeric_limits<float>::quiet_NaN());
    for (const double t : scene.infAt)
        put(t, std::numeric_limits<float>::infinity());
    return out;
}

}  // namespace channel
