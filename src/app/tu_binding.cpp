/*
 * Turns the options into tone settings and then into a terminal unit that owns its input and
 * output. The settings come first, so a --mark that is not a number is turned down before either
 * file is opened.
 */
#include "app/tu_binding.h"

#include <cstdio>
#include <cstdlib>

#include "tu/audio_file_reader.h"
#include "tu/input_error.h"
#include "tu/tu_settings.h"
#include "tu/wav_writer.h"

namespace app {

namespace {

tu::Settings settingsOf(const Options& options) {
    tu::Settings settings;
    if (options.mark == "auto") {
        settings.autoMark = true;
    } else {
        char* end = nullptr;
        settings.markHz = std::strtod(options.mark.c_str(), &end);
        // strtod stops at the first character it cannot use, so "2125x" leaves end on the x. Empty
        // text would leave it on the terminator and pass as 0 Hz, hence the separate test.
        if (options.mark.empty() || *end != '\0') {
            throw tu::InputError("--mark " + options.mark + ": not a frequency in Hz or 'auto'");
        }
    }
    settings.shiftHz = options.shiftHz;
    settings.reverse = options.reverse;
    settings.sampleRate = options.audioRate;
    tu::validateSettings(settings);
    return settings;
}

}  // namespace

std::unique_ptr<tu::AfskTerminalUnit> openTerminalUnit(const Options& options) {
    try {
        const tu::Settings settings = settingsOf(options);
        std::unique_ptr<tu::SampleSource> input;
        if (!options.audioIn.empty())
            input = std::make_unique<tu::AudioFileReader>(options.audioIn);
        std::unique_ptr<tu::SampleSink> output;
        if (!options.audioOut.empty()) {
            output = std::make_unique<tu::WavWriter>(options.audioOut, settings.sampleRate);
        }
        // A file that was not named stays a null pointer here.
        return std::make_unique<tu::AfskTerminalUnit>(settings, std::move(input),
                                                      std::move(output));
    } catch (const tu::InputError& e) {
        // Only tu::InputError becomes a message and a null result; other exceptions reach the
        // caller.
        std::fprintf(stderr, "rtty: %s\n", e.what());
        return nullptr;
    }
}

std::uint8_t modeScanCode(int mode) {
    // Anything but 45 and 74 falls through to the last code, not just 110.
    return mode == 45 ? 0x3B : mode == 74 ? 0x3C : 0x3D;
}

}  // namespace app
