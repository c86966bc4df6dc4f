#include "app/session_config_for.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/call_sign.h"
#include "app/ptt_options.h"
#include "app/tu_options.h"
#include "host/terminal_capabilities.h"
#include "pc/user_error.h"
#include "tu/alsa_capture.h"
#include "tu/alsa_playback.h"
#include "tu/audio_devices.h"
#include "tu/live_input_lead.h"

namespace app {

namespace {

// A terminal narrower than 80 columns gets a PC with a 40-column display.
int terminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Where lock files go when --lock-dir does not say: /run/lock, else /var/lock.
std::string defaultLockDirectory() {
    std::error_code error;
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/var/lock";
}

// A scenario for a run whose line is a device or the software TU carries keys only: its line
// events (rx, dsr, cts, dcd) would fight the line's own. `owner` says who has the line.
void refuseLineEvents(const line::Scenario& scenario, const std::string& fileName,
                      const std::string& owner) {
    for (const auto& event : scenario.events) {
        const char* name = event.kind == line::EventKind::receive ? "rx"
                           : event.kind == line::EventKind::dsr   ? "dsr"
                           : event.kind == line::EventKind::cts   ? "cts"
                           : event.kind == line::EventKind::dcd   ? "dcd"
                                                                  : nullptr;
        if (!name) continue;
        throw pc::UserError(fileName + ":" + std::to_string(event.sourceLine) + ": " + name +
                            " plays the scripted line, but " + owner);
    }
}

struct NamedFile {
    const char* option;
    std::string path;
};

// No output may be one of the inputs, nor two outputs the same file: compared by device and
// inode, whatever the paths are. Devices such as /dev/null may take anything.
void refuseClobbering(const Options& options) {
    const NamedFile inputs[] = {{"--script", options.script}, {"--audio-in", options.audioIn}};
    std::vector<NamedFile> outputs;
    for (const NamedFile& output :
         {NamedFile{"--log", options.log}, NamedFile{"--transcript", options.transcript},
          NamedFile{"--audio-out", options.audioOut}, NamedFile{"--adif", options.adif}}) {
        if (!output.path.empty() && output.path != "-") outputs.push_back(output);
    }
    const auto isDevice = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_character_file(path, error);
    };
    const auto sameOutput = [](const std::string& a, const std::string& b) {
        std::error_code error;
        return sameFile(a, b) || std::filesystem::weakly_canonical(a, error) ==
                                     std::filesystem::weakly_canonical(b, error);
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (isDevice(outputs[i].path)) continue;
        for (const NamedFile& input : inputs) {
            if (!input.path.empty() && sameFile(outputs[i].path, input.path)) {
                throw pc::UserError(outputs[i].path + ": " + outputs[i].option +
                                    " would overwrite the " + input.option + " file");
            }
        }
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (sameOutput(outputs[i].path, outputs[j].path)) {
                throw pc::UserError(outputs[i].path + ": given to both " + outputs[i].option +
                                    " and " + outputs[j].option);
            }
        }
    }
}

}  // namespace

SessionConfig sessionConfigFor(const Options& options) {
    const bool interactive = !options.headless;
    if (interactive && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)))
        throw pc::UserError("the interactive terminal needs a terminal; use --headless");
    if (interactive) {
        if (const auto refusal = host::terminalRefusal()) throw pc::UserError(*refusal);
    }
    if (interactive && options.transcript == "-")
        throw pc::UserError("--transcript - needs --headless (the screen is in use)");
    if (interactive && options.log == "-")
        throw pc::UserError("--log - needs --headless (the screen is in use)");
    refuseClobbering(options);

    SessionConfig config;
    if (options.call) {
        config.program.cwIdMessage = cwIdMessageFor(*options.call);
        config.operatorStation.myCall = *options.call;
        for (char& c : config.operatorStation.myCall)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    config.operatorStation.rst = options.rst;
    if (!options.macros.empty()) {
        config.macros = host::MacroBank::load(options.macros);
        if (!options.call && config.macros->uses(host::MacroField::myCall))
            throw pc::UserError(options.macros + " uses {MYCALL}: give your call with --call");
    }
    if (!options.script.empty()) config.scenario = line::loadScenario(options.script);
    if (!options.line.empty() || options.softwareTu)
        refuseLineEvents(config.scenario, options.script,
                         options.softwareTu
                             ? "the software TU (--tu, --audio-in, --audio-out) has COM1's line"
                             : "--line gives COM1 to the device");
    std::optional<SoftwareTuLine> tuLine;
    const bool liveIn = !options.audioIn.empty() && !tu::namesAudioFile(options.audioIn);
    const bool liveOut = !options.audioOut.empty() && !tu::namesAudioFile(options.audioOut);
    const PttChoice ptt = parsePtt(options.ptt);
    if (options.softwareTu) {
        tuLine.emplace();
        tuLine->settings = tuSettingsFor(options);
        if (liveIn || liveOut) config.station.liveAudio = std::make_shared<tu::LiveAudioReport>();
        if (liveIn) {
            tuLine->input = std::make_unique<tu::AlsaCapture>(
                options.audioIn, tu::liveInputLead(tuLine->settings), config.station.liveAudio);
        } else if (!options.audioIn.empty()) {
            tuLine->input = std::make_unique<tu::AudioFileReader>(options.audioIn);
        }
        tuLine->endAfterRecording = options.headless && !liveIn;
        config.station.pttTimeout = static_cast<pc::Ticks>(options.pttTimeoutSeconds *
                                                           static_cast<double>(pc::ticksPerSecond));
    }

    const std::string lockDirectory =
        options.lockDirectory.empty() ? defaultLockDirectory() : options.lockDirectory;
    // The PTT port can be refused (in use, no modem lines): before any output is touched.
    if (tuLine) config.station.ptt = openPtt(ptt, lockDirectory);

    // Everything is in order: the outputs can be set up. The log and the transcript are opened
    // as the run starts; the audio, the last thing that can be refused, now.
    config.outputs = std::make_shared<RunOutputs>();
    if (!options.log.empty()) {
        config.log = config.outputs->add(options.log, "log");
        // Nothing is lost if an interactive run crashes.
        if (interactive) std::setvbuf(config.log.get(), nullptr, _IOLBF, 0);
    } else if (options.headless && options.transcript != "-") {
        config.log = config.outputs->add("-", "log");
    }
    if (!options.transcript.empty())
        config.transcript = config.outputs->add(options.transcript, "transcript", options.append);
    if (tuLine && liveOut) {
        auto playback = std::make_unique<tu::AlsaPlayback>(
            options.audioOut, tuLine->settings.sampleRate, config.station.liveAudio);
        // What was sent before RTS went off is heard once the key-up ramp (20 ms), the block
        // it is written in (20 ms) and the queue have gone by.
        config.station.pttReleaseDelay = playback->outputDelay() + 2 * pc::ticksPerSecond / 50;
        tuLine->output = std::move(playback);
    } else if (tuLine && !options.audioOut.empty()) {
        tuLine->output = std::make_unique<tu::WavWriter>(
            options.audioOut, tuLine->settings.sampleRate, 16,
            [outputs = config.outputs, path = options.audioOut](const std::string& reason) {
                outputs->failed("audio", path, reason);
            });
    }

    // The contact log last: it keeps what earlier runs wrote, and opening it adds a header.
    if (!options.adif.empty()) config.adif = std::make_shared<line::AdifLog>(options.adif);

    const int columns = interactive && terminalColumns() < 80 ? 40 : 80;
    config.machine = {options.columns.value_or(columns), options.com1, options.traceIo};
    if (!options.line.empty()) {
        config.line = DeviceLine{options.line, lockDirectory};
    } else if (tuLine) {
        config.line = std::move(*tuLine);
    }
    config.interactive = interactive;
    config.sound = interactive && options.sound;
    // A device (a serial port, a sound card) and the user's terminal live on the host's clock.
    // Every run can be stopped by signal, its outputs finished.
    config.time = interactive || !options.line.empty() || liveIn || liveOut ? TimeBase::hostClock
                                                                            : TimeBase::virtualTime;
    config.watchStopSignals = true;
    if (options.transcriptFormat == "timestamped")
        config.transcriptFormat = SessionConfig::TranscriptFormat::timestamped;
    config.startUtc = std::time(nullptr);
    if (options.mode) config.startKeyScanCode = modeScanCode(*options.mode);
    return config;
}

}  // namespace app
