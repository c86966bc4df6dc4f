#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "tu/audio_file_reader.h"
#include "tu/tu_settings.h"
#include "tu/wav_writer.h"

namespace channel {

struct MachineRun {
    std::string transcript;        // the receive window's text, as line::Transcript writes it
    std::string printed;           // the same with the window's own wraps taken out
    std::uint64_t characters = 0;  // delivered to the UART
    double seconds = 0;            // of machine time
};

// The text of a transcript as the terminal unit printed it: the window wraps a line after its
// last column with no line break received, so the break that follows a full row is taken out.
std::string unwrapped(std::string_view transcript);

// Runs the terminal program on a machine whose COM1 is the software terminal unit, playing
// `input` (if any) and writing what it sends to `output` (if any). `keys` is a scenario's
// text of keys and times ("0.5 key F1" …); the run ends two seconds after the recording, or
// at the scenario's end.
MachineRun runTerminal(const tu::Settings& settings, std::unique_ptr<tu::SampleSource> input,
                       std::unique_ptr<tu::SampleSink> output, std::string_view keys);

}  // namespace channel
