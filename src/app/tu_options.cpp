/*
 * Translates the command line's options into the software terminal unit's settings, its audio ends
 * and its station. Nothing is opened here: softwareTuLineFor records each end as an AudioFile or a
 * SoundCard for later opening, and text that does not parse is refused with pc::UserError.
 */
#include "app/tu_options.h"

#include <cstdlib>
#include <string>

#include "app/ptt_options.h"
#include "pc/user_error.h"
#include "tu/audio_devices.h"

namespace app {

tu::Settings tuSettingsFor(const Options& options) {
    tu::Settings settings;
    if (options.mark == "auto") {
        settings.autoMark = true;
    } else {
        char* end = nullptr;
        settings.markHz = std::strtod(options.mark.c_str(), &end);
        // strtod stops at the first character it cannot use, so "2125Hz" leaves end on the H and
        // is refused. An empty text leaves end on the terminator and would pass as 0, hence its
        // own test.
        if (options.mark.empty() || *end != '\0') {
            throw pc::UserError("--mark " + options.mark + ": not a frequency in Hz or 'auto'");
        }
    }
    settings.shiftHz = options.shiftHz;
    // The shift is searched for only along with the mark, and a shift the user gave is kept:
    // --mark auto with a given 425 looks for pairs 425 Hz apart.
    settings.autoShift = settings.autoMark && !options.shiftGiven;
    settings.reverse = options.reverse;
    settings.sampleRate = options.audioRate;
    settings.figsAfterSpace = options.usosSafe;
    settings.ltrsAfterSpace = options.usos;
    settings.diddle = options.diddle;
    settings.channel = tu::inputChannelNamed(options.channel).value_or(tu::InputChannel::automatic);
    // Comes last, so that the values are checked together as the receiver will get them.
    tu::validateSettings(settings);
    return settings;
}

SoftwareTuLine softwareTuLineFor(const Options& options) {
    SoftwareTuLine line;
    line.settings = tuSettingsFor(options);
    if (tu::namesAudioFile(options.audioIn)) {
        line.input = AudioFile{options.audioIn};
    } else if (!options.audioIn.empty()) {
        line.input = SoundCard{options.audioIn};
    }
    if (tu::namesAudioFile(options.audioOut)) {
        line.output = AudioFile{options.audioOut};
    } else if (!options.audioOut.empty()) {
        line.output = SoundCard{options.audioOut};
    }
    line.endAfterRecording = options.headless && !std::holds_alternative<SoundCard>(line.input);
    return line;
}

StationConfig stationFor(const Options& options, const std::string& lockDirectory) {
    StationConfig station;
    station.ptt = parsePtt(options.ptt);
    station.lockDirectory = lockDirectory;
    // Multiplied as double before the cast, so fractions of a second count: 1.5 gives one and a
    // half times ticksPerSecond.
    station.pttTimeout =
        static_cast<pc::Ticks>(options.pttTimeoutSeconds * static_cast<double>(pc::ticksPerSecond));
    return station;
}

std::uint8_t modeScanCode(int mode) {
    // Whatever is neither 45 nor 74 is taken as 110, so the mode must have been checked before.
    return mode == 45 ? 0x3B : mode == 74 ? 0x3C : 0x3D;
}

}  // namespace app
