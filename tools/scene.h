#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "own_transmitter.h"
#include "station_text.h"

namespace channel {

// A second RTTY station beside the wanted one, keying its own text without a pause.
struct Neighbour {
    double offsetHz = 300;  // of its pair from the wanted pair
    double levelDb = 6;     // its power against the wanted signal's
    std::uint32_t seed = 2;
};

// Where a recording carries the signal: one channel, or a stereo file with the signal in the
// left or the right channel and noise alone (of the same level) in the other, or the same
// audio in both.
enum class Channels { mono, left, right, both };

// Everything a receiver hears: a station sending a text, in one over or in overs of a number
// of characters with the carrier off between, through a channel, with what else is on the
// frequency.
struct Scene {
    std::string text;
    bool ascii = false;  // 7-bit ASCII (the signal's data bits and parity are set for it)
    SignalSettings signal;
    ChannelSettings channel;
    std::size_t overCharacters = 0;  // 0: the whole text in one over, the carrier on to the end
    std::optional<Neighbour> neighbour;
    std::optional<double> voiceDb;     // voice-like audio against the wanted signal's power
    std::vector<double> nanAt, infAt;  // seconds at which one sample is NaN or +Inf
    // Most stations' senders today repeat FIGS after a space, so that receivers that unshift
    // on space and receivers that do not both read them.
    SpaceShifts spaceShifts = SpaceShifts::figsAfterSpace;
    // Scaled by its peak rather than clipped, for a float file: a crash far above the signal
    // stays whole.
    bool unclipped = false;
    Channels channels = Channels::mono;
    // The station sends nothing: the rest of the scene is heard alone, for as long as the text
    // would have taken, at the levels set against the signal it would have been.
    bool stationSilent = false;
    // The text typed into our own terminal program and sent by its transmitter (8 kHz, 45
    // baud, the pair and reverse of `signal`) in place of the simulated station's keying.
    std::optional<OwnTyping> ownTransmitter;
};

struct SceneAudio {
    std::vector<float> audio;  // frames of `channels` samples, interleaved
    int channels = 1;
    std::string sent;  // what a perfect copy prints ('\n' for each line end)
    std::vector<std::uint8_t> codes;
    std::vector<KeyedCode> keyed;  // where each code went
};

// The overs of a text: pieces of about `characters` characters, each broken after a word and
// ending with a line end.
std::vector<std::string> oversOf(const std::string& text, std::size_t characters);

SceneAudio renderScene(const Scene& scene);

}  // namespace channel
