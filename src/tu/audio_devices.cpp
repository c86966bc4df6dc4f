/*
 * Tells audio files from sound devices on the command line, words the message for a device that
 * would not open, and lists the PCMs ALSA knows. The listing walks ALSA's hint array, copying each
 * text into a string of its own, so nothing returned depends on ALSA's memory.
 */
#include "tu/audio_devices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace tu {

namespace {

constexpr std::array<std::string_view, 14> audioExtensions = {
    ".wav", ".wave", ".flac", ".ogg",  ".oga",  ".opus", ".mp3",
    ".au",  ".snd",  ".aif",  ".aiff", ".aifc", ".caf",  ".w64"};

std::string lowerCase(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values, which plain
    // char can hold in non-ASCII names.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// ALSA allocates the text and the caller must free it. A missing hint gives an empty string.
std::string hint(void* entry, const char* id) {
    char* value = snd_device_name_get_hint(entry, id);
    if (!value) return {};
    std::string text = value;
    std::free(value);
    return text;
}

}  // namespace

std::string unopenedDeviceMessage(const std::string& problem, const char* way) {
    return problem + " (audio " + way +
           "; rtty --list-audio lists the sound devices, or give a WAV file)";
}

bool namesAudioFile(const std::string& argument) {
    if (argument == "-") return true;  // a recording on standard input
    std::error_code error;
    // A file in the current directory wins over a device of the same name. The error_code form
    // keeps a failed lookup from throwing.
    if (std::filesystem::exists(argument, error)) return true;
    if (argument.find('/') != std::string::npos) return true;
    const std::string name = lowerCase(argument);
    // Reached for names that do not exist, so a new "out.WAV" still counts as a file.
    return std::ranges::any_of(
        audioExtensions, [&](std::string_view extension) { return name.ends_with(extension); });
}

std::vector<AudioDevice> listAudioDevices() {
    std::vector<AudioDevice> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
    // The array ends with a null pointer.
    for (void** entry = hints; *entry; ++entry) {
        AudioDevice device;
        device.name = hint(*entry, "NAME");
        if (device.name.empty()) continue;
        device.description = hint(*entry, "DESC");
        std::ranges::replace(device.description, '\n', ' ');
        const std::string way = hint(*entry, "IOID");  // none: both ways
        device.capture = way != "Output";
        device.playback = way != "Input";
        devices.push_back(std::move(device));
    }
    snd_device_name_free_hint(hints);
    return devices;
}

}  // namespace tu
