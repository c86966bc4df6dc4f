#include "app/session_config_for.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/call_sign.h"
#include "app/tu_options.h"
#include "host/terminal_capabilities.h"
#include "pc/user_error.h"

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
// events (rx, dsr, cts, dcd) would fight the line's own.
void refuseLineEvents(const line::Scenario& scenario, const std::string& fileName) {
    for (const auto& event : scenario.events) {
        const char* name = event.kind == line::EventKind::receive ? "rx"
                           : event.kind == line::EventKind::dsr   ? "dsr"
                           : event.kind == line::EventKind::cts   ? "cts"
                           : event.kind == line::EventKind::dcd   ? "dcd"
                                                                  : nullptr;
        if (!name) continue;
        throw pc::UserError(fileName + ":" + std::to_string(event.sourceLine) + ": " + name +
                            " plays the scripted line, but --line gives COM1 to the device");
    }
}

OutputFile openOutput(const std::string& path, const char* what, bool append = false) {
    std::FILE* file = std::fopen(path.c_str(), append ? "a" : "w");
    if (!file) {
        throw pc::UserError(path + ": cannot write the " + what + " (" + std::strerror(errno) +
                            ")");
    }
    return ownedFile(file);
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

    SessionConfig config;
    if (options.call) {
        config.program.cwIdMessage = cwIdMessageFor(*options.call);
        config.station.myCall = *options.call;
        for (char& c : config.station.myCall)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    config.station.rst = options.rst;
    if (!options.macros.empty()) {
        config.macros = host::MacroBank::load(options.macros);
        if (!options.call && config.macros->uses(host::MacroField::myCall))
            throw pc::UserError(options.macros + " uses {MYCALL}: give your call with --call");
    }
    if (!options.script.empty()) config.scenario = line::loadScenario(options.script);
    if (!options.line.empty() || options.softwareTu)
        refuseLineEvents(config.scenario, options.script);
    std::optional<SoftwareTuLine> tuLine;
    if (options.softwareTu) {
        tuLine.emplace();
        tuLine->settings = tuSettingsFor(options);
        if (!options.audioIn.empty())
            tuLine->input = std::make_unique<tu::AudioFileReader>(options.audioIn);
        tuLine->endAfterRecording = options.headless;
    }

    // Everything is in order: the outputs can be opened.
    if (!options.adif.empty()) config.adif = std::make_shared<line::AdifLog>(options.adif);
    if (!options.log.empty()) {
        config.log = openOutput(options.log, "log");
        // Nothing is lost if an interactive run crashes.
        if (interactive) std::setvbuf(config.log.get(), nullptr, _IOLBF, 0);
    } else if (options.headless && options.transcript != "-") {
        config.log = borrowedFile(stdout);
    }
    if (options.transcript == "-") {
        config.transcript = borrowedFile(stdout);  // which then carries no log
    } else if (!options.transcript.empty()) {
        config.transcript = openOutput(options.transcript, "transcript", options.append);
    }
    if (tuLine && !options.audioOut.empty()) {
        tuLine->output =
            std::make_unique<tu::WavWriter>(options.audioOut, tuLine->settings.sampleRate);
    }

    const int columns = interactive && terminalColumns() < 80 ? 40 : 80;
    config.machine = {options.columns.value_or(columns), options.com1, options.traceIo};
    if (!options.line.empty()) {
        config.line =
            DeviceLine{options.line, options.lockDirectory.empty() ? defaultLockDirectory()
                                                                   : options.lockDirectory};
    } else if (tuLine) {
        config.line = std::move(*tuLine);
    }
    config.interactive = interactive;
    config.sound = interactive && options.sound;
    // A device and the user's terminal live on the host's clock, and can be stopped by signal.
    config.time =
        interactive || !options.line.empty() ? TimeBase::hostClock : TimeBase::virtualTime;
    config.watchStopSignals = config.time == TimeBase::hostClock;
    if (options.transcriptFormat == "timestamped")
        config.transcriptFormat = SessionConfig::TranscriptFormat::timestamped;
    config.startUtc = std::time(nullptr);
    if (options.mode) config.startKeyScanCode = modeScanCode(*options.mode);
    return config;
}

}  // namespace app
