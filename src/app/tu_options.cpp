/*
 * Copies the options into tone settings, reading the mark either as "auto" or as a number, and has
 * the finished set validated before returning it.
 */
#include "app/tu_options.h"

#include <cstdlib>
#include <string>

#include "pc/user_error.h"

namespace app {

tu::Settings tuSettingsFor(const Options& options) {
    tu::Settings settings;
    if (options.mark == "auto") {
        settings.autoMark = true;
    } else {
        char* end = nullptr;
        settings.markHz = std::strtod(options.mark.c_str(), &end);
        // The whole text must be used up: "2125Hz" stops at the H and is refused.
        if (options.mark.empty() || *end != '\0') {
            throw pc::UserError("--mark " + options.mark + ": not a frequency in Hz or 'auto'");
        }
    }
    settings.shiftHz = options.shiftHz;
    // A shift given by the user stays fixed even while the mark is being searched for.
    settings.autoShift = settings.autoMark && !options.shiftGiven;
    settings.reverse = options.reverse;
    settings.sampleRate = options.audioRate;
    settings.figsAfterSpace = options.usosSafe;
    settings.ltrsAfterSpace = options.usos;
    settings.diddle = options.diddle;
    tu::validateSettings(settings);
    return settings;
}

std::uint8_t modeScanCode(int mode) {
    return mode == 45 ? 0x3B : mode == 74 ? 0x3C : 0x3D;
}

}  // namespace app
