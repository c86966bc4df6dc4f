#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "edit_distance.h"
#include "pc/serial_line.h"
#include "scene.h"
#include "tu/tu_settings.h"

namespace channel {

// One of the program's line modes: the key that picks it at the menu, the UART's frame, and
// how minimodem is told the same line.
struct LineMode {
    const char* key;
    pc::LineSettings line;
    const char* minimodem;  // the framing and rate; stop bits are tried
    bool ascii;
};
const LineMode& murray45();
const LineMode& murray74();
const LineMode& ascii110();

// A condition the receiver is measured under: one or more texts through their channels (the
// errors of all counted together), decoded with `settings` on `mode`'s line.
struct Condition {
    std::string section;  // the bench's table it belongs to
    std::string name;
    std::string goal;
    std::vector<Scene> scenes;
    tu::Settings settings;
    const LineMode* mode = &murray45();
    bool timedBits = false;   // the per-bit reference is shown beside it
    bool overStarts = false;  // the errors in the first characters of each over are shown too
};

// The bench's sections in the order it prints them, and every condition of theirs, with
// `characters` a text (the white noise five times as many, the rest from a quarter to the
// whole). The same `characters` gives the same audio on every machine.
const std::vector<std::string>& conditionSections();
std::vector<Condition> benchConditions(std::size_t characters);

// The errors of a printed text that fall in the first characters of each over (the text sent
// ends each over with a line end), and how many characters those are.
inline constexpr std::size_t overStartCharacters = 20;
ErrorCount overStartErrors(const std::string& sent, const std::string& printed);

// A scene's audio in a WAV file, and what a perfect copy prints.
struct SceneRecording {
    std::string path;
    std::string sent;
    std::string sentUnshifting;  // by a receiver that unshifts on space
    SceneAudio audio;
    int rate = 8000;
};
SceneRecording recordScene(const std::string& path, const Scene& scene);

// What a perfect copy prints with these settings: a receiver that unshifts on space reads a
// sender that keeps the case across a space as minimodem does.
const std::string& perfectCopy(const SceneRecording& r, const tu::Settings& settings);

// What the terminal program prints from the recording: the machine's receive window, read as a
// person reads it. Throws pc::UserError when the terminal unit refuses the file.
std::string printedFrom(const SceneRecording& r, const LineMode& mode,
                        const tu::Settings& settings);

}  // namespace channel
