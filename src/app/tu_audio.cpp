/*
 * Turns the input or output that a configuration names into an open source or sink. Each opening
 * function tries the variant's sound card, then its audio file, and otherwise moves out the object
 * already built. That move is why they take the configuration by non-const reference, and why a
 * built object can be had only once.
 */
#include "app/tu_audio.h"

#include <string>
#include <utility>

#include "pc/user_error.h"
#include "tu/alsa_capture.h"
#include "tu/alsa_playback.h"
#include "tu/audio_file_reader.h"
#include "tu/live_input_lead.h"
#include "tu/sample_clock.h"

namespace app {

bool usesSoundCard(const SoftwareTuLine& line) {
    return std::holds_alternative<SoundCard>(line.input) ||
           std::holds_alternative<SoundCard>(line.output);
}

// The report is handed on only to a sound card's capture; for the other inputs it is dropped on
// return.
std::unique_ptr<tu::SampleSource> openAudioInput(SoftwareTuLine& line,
                                                 std::shared_ptr<tu::LiveAudioReport> report) {
    if (const auto* card = std::get_if<SoundCard>(&line.input))
        return std::make_unique<tu::AlsaCapture>(card->device, tu::liveInputLead(line.settings),
                                                 std::move(report), tu::steadyNs, tu::AlsaPcm::open,
                                                 line.settings.channel);
    if (const auto* file = std::get_if<AudioFile>(&line.input))
        return std::make_unique<tu::AudioFileReader>(file->path, tu::modemRate,
                                                     line.settings.channel);
    // Leaves a null pointer behind in the line, so a second call would return null.
    return std::move(std::get<std::unique_ptr<tu::SampleSource>>(line.input));
}

std::unique_ptr<tu::SampleSink> openAudioOutput(SoftwareTuLine& line, StationConfig& station,
                                                const std::shared_ptr<RunOutputs>& outputs) {
    if (const auto* card = std::get_if<SoundCard>(&line.output)) {
        // Opened before the release delay is worked out, since the delay includes what this
        // playback reports of its own queue. The other two kinds of output leave the station's
        // delay as it was.
        auto playback = std::make_unique<tu::AlsaPlayback>(card->device, line.settings.sampleRate,
                                                           station.liveAudio);
        // What was sent before RTS went off is heard once the key-up ramp (20 ms), the block
        // it is written in (20 ms) and the queue have gone by.
        station.pttReleaseDelay = playback->outputDelay() + 2 * pc::ticksPerSecond / 50;
        return playback;
    }
    if (const auto* file = std::get_if<AudioFile>(&line.output)) {
        tu::WavWriter::Failed failed;
        if (outputs) {
            // The callback holds its own share of the outputs and its own copy of the path, so it
            // stays valid after this function returns and the line is gone. Without outputs it is
            // left empty.
            failed = [outputs, path = file->path](const std::string& reason) {
                outputs->failed("audio", path, reason);
            };
        }
        return std::make_unique<tu::WavWriter>(file->path, line.settings.sampleRate, 16,
                                               std::move(failed));
    }
    return std::move(std::get<std::unique_ptr<tu::SampleSink>>(line.output));
}

std::unique_ptr<tu::SampleSink> openSpeakerOutput(AudioOutput& output) {
    constexpr int rate = 48000;
    // Only the sound card's failure to open is turned into null. The recording is opened outside
    // the try, so its error reaches the caller.
    try {
        if (const auto* card = std::get_if<SoundCard>(&output))
            return std::make_unique<tu::AlsaPlayback>(card->device, rate,
                                                      std::make_shared<tu::LiveAudioReport>());
    } catch (const pc::UserError&) {
        return nullptr;
    }
    if (const auto* file = std::get_if<AudioFile>(&output))
        return std::make_unique<tu::WavWriter>(file->path, rate);
    return std::move(std::get<std::unique_ptr<tu::SampleSink>>(output));
}

}  // namespace app
