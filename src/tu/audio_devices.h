#pragma once
#include <string>
#include <vector>

namespace tu {

// What a sound device that cannot be opened is told with: what went wrong, which way it was
// for ("input", "output"), and where to find the devices there are.
std::string unopenedDeviceMessage(const std::string& problem, const char* way);

// Whether an --audio-in or --audio-out argument names a file rather than a sound device: a
// file that exists, a path with a directory in it, or a name with an audio file's extension
// (".wav", ".flac", ...). Everything else is an ALSA device name ("default", "plughw:1,0", a
// PCM of ~/.asoundrc).
bool namesAudioFile(const std::string& argument);

// A sound device as ALSA names it, with its description and which ways it goes.
struct AudioDevice {
    std::string name;
    std::string description;  // one line
    bool capture = true;
    bool playback = true;
};

// The PCMs ALSA knows of (as `aplay -L` lists them), those of the user's own configuration
// included.
std::vector<AudioDevice> listAudioDevices();

}  // namespace tu
