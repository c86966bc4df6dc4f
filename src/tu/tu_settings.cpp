/*
 * Rejects settings outside their limits by throwing pc::UserError at the first bad value, so the
 * message names one fault even when several exist.
 */
#include "tu/tu_settings.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "pc/user_error.h"
#include "tu/audio_file_reader.h"
#include "tu/tone_pair.h"

namespace tu {

namespace {

std::string hz(double value) {
    char text[32];
    // %g drops trailing zeros, so 2125.0 reads "2125 Hz" and 45.45 keeps its decimals.
    std::snprintf(text, sizeof text, "%g Hz", value);
    return text;
}

void checkRange(const char* what, double value, double low, double high) {
    // Written as a negated "inside" test so that NaN, which fails every comparison, is rejected
    // too; both limits are allowed.
    if (!(value >= low && value <= high))
        throw pc::UserError(std::string(what) + " " + hz(value) + " is out of range (" + hz(low) +
                            " to " + hz(high) + ")");
}

}  // namespace

void validateSettings(const Settings& s) {
    if (!s.autoMark) checkRange("mark", s.markHz, lowestMarkHz, highestMarkHz);
    checkRange("shift", s.shiftHz, lowestShiftHz, highestShiftHz);
    if (!s.autoMark) {
        // The set mark is the pair's lower tone; the one a shift above it must be in range too.
        const TonePair tones = tonePair(s);
        // With mark 2125 and shift 170 this checks 2295 Hz, named as the space, or as the mark
        // when reversed.
        checkRange(s.reverse ? "mark" : "space", tones.highHz(), lowestToneHz, highestToneHz);
    }
    if (s.sampleRate < lowestAudioRate || s.sampleRate > highestAudioRate)
        throw pc::UserError("audio rate " + std::to_string(s.sampleRate) + " Hz is out of range (" +
                            std::to_string(lowestAudioRate) + " to " +
                            std::to_string(highestAudioRate) + " Hz)");
}

}  // namespace tu
