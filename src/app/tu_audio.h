#pragma once
#include <memory>

#include "app/run_outputs.h"
#include "app/session_config.h"

namespace app {

// Whether the software TU's line names a sound card either way.
bool usesSoundCard(const SoftwareTuLine& line);

// Opens the input the line names: the recording, or the sound card (its samples led by as much
// silence as the receiver reads ahead), or takes the one built. Throws pc::UserError.
std::unique_ptr<tu::SampleSource> openAudioInput(SoftwareTuLine& line,
                                                 std::shared_ptr<tu::LiveAudioReport> report);

// Opens the output the line names, or takes the one built. A recording's failed write is told
// to `outputs` (when there are any); a sound card adds its queue to `station`'s release delay.
// Throws pc::UserError.
std::unique_ptr<tu::SampleSink> openAudioOutput(SoftwareTuLine& line, StationConfig& station,
                                                const std::shared_ptr<RunOutputs>& outputs);

// Opens the PC speaker's output: its sound card (null when it cannot be opened, so that the
// terminal's bell can stand in), or a recording, or takes the sink built.
std::unique_ptr<tu::SampleSink> openSpeakerOutput(AudioOutput& output);

}  // namespace app
