#pragma once
#include <cstdio>

namespace app {

// --list-audio: the sound devices ALSA knows of, a name a line with which ways it goes and its
// description, and how to use one.
void listAudioDevices(std::FILE* out);

}  // namespace app
