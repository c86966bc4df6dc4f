/*
 * Prints one aligned row for each sound device found, then a hint on naming one on the command
 * line.
 */
#include "app/audio_listing.h"

#include <string>

#include "tu/audio_devices.h"

namespace app {

void listAudioDevices(std::FILE* out) {
    const auto devices = tu::listAudioDevices();
    // There is no early return: the loop then prints nothing and the hint still follows.
    if (devices.empty()) std::fprintf(out, "No sound devices found.\n");
    for (const tu::AudioDevice& device : devices) {
        // A device without capture is shown as out.
        const char* ways = device.capture && device.playback ? "in/out"
                           : device.capture                  ? "in    "
                                                             : "out   ";
        std::fprintf(out, "%-32s %s  %s\n", device.name.c_str(), ways, device.description.c_str());
    }
    std::fprintf(
        out,
        "\nUse a name with --audio NAME (both ways), --audio-in NAME or --audio-out NAME;"
        "\nhw: and plughw: devices are given by card and device number, e.g. plughw:1,0.\n");
}

}  // namespace app
