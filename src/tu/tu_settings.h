#pragma once
#include <cstdint>

#include "tu/channel_chooser.h"
#include "tu/tone_plan.h"

namespace tu {

// How the terminal unit is set up: its tones, and the audio rate it writes.
struct Settings {
    double markHz = 2125;    // the pair's lower tone: the mark, or reversed the space
    double shiftHz = 170;    // the pair's upper tone = markHz + shift
    bool reverse = false;    // mark and space swap places within the pair (see tone_pair.h)
    bool autoMark = false;   // find the strongest mark/space pair and follow it
    bool autoShift = false;  // with autoMark: find the shift too, among 170, 425 and 850 Hz
    int sampleRate = 8000;   // of the audio written
    InputChannel channel = InputChannel::automatic;  // of a stereo input
    // Unshift on space: a FIGS sent after a space before a figures-case code, for receivers that
    // fall back to letters at a space; an LTRS handed on after each space decoded in figures
    // case, for senders that count on it (most stations on the air do).
    bool figsAfterSpace = true;
    bool ltrsAfterSpace = true;
    // While keyed and idle for more than a character, the current shift code is sent, so that
    // receivers keep their sync (Murray code only).
    bool diddle = false;

    // The demodulator's parts, each of which can be left out to measure what it brings.
    bool atc = true;
    bool afc = true;
    bool squelch = true;
};

// Throws pc::UserError, with a one-line message, for a tone or rate out of range.
void validateSettings(const Settings& settings);

}  // namespace tu
