#include "app/session_config_for.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>
#include <utility>

#include "app/line_options.h"
#include "app/option_errors.h"
#include "app/output_options.h"
#include "app/sent_text.h"
#include "app/station_options.h"
#include "app/tu_audio.h"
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

void refuseUnusableTerminal(const Options& options) {
    // Standard input given to a recording or a text is not the keyboard the terminal reads.
    if (!isatty(STDIN_FILENO)) {
        for (const auto& [option, value] :
             {std::pair{"--audio-in", options.audioIn}, std::pair{"--send", options.send}}) {
            if (value == "-")
                throw pc::UserError(std::string(option) +
                                    " - reads standard input, where the interactive terminal "
                                    "takes its keys: add --headless");
        }
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw pc::UserError("the interactive terminal needs a terminal; use --headless");
    if (const auto refusal = host::terminalRefusal()) throw pc::UserError(*refusal);
}

SessionConfig configFor(const Options& options) {
    const bool interactive = !options.headless;
    if (interactive) refuseUnusableTerminal(options);
    refuseBadOutputs(options);

    SessionConfig config;
    setOperatorStation(config, options);
    config.scenario = scenarioFor(options);
    const std::string lockDirectory = lockDirectoryFor(options);
    config.station = stationFor(options, lockDirectory);
    config.line = lineBindingFor(options, lockDirectory);
    addOutputs(config, options);

    const int columns = interactive && terminalColumns() < 80 ? 40 : 80;
    config.machine = {options.columns.value_or(columns), options.com1, options.traceIo};
    config.interactive = interactive;
    if (interactive && options.sound) config.speaker = SoundCard{"default"};
    // A device (a serial port, a sound card) and the user's terminal live on the host's clock.
    // Every run can be stopped by signal, its outputs finished.
    const auto* tuLine = std::get_if<SoftwareTuLine>(&config.line);
    const bool device =
        std::holds_alternative<DeviceLine>(config.line) || (tuLine && usesSoundCard(*tuLine));
    config.time = interactive || device ? TimeBase::hostClock : TimeBase::virtualTime;
    config.watchStopSignals = true;
    config.startUtc = std::time(nullptr);
    if (options.mode) config.startKeyScanCode = modeScanCode(*options.mode);
    if (!options.send.empty()) config.send = keysSending(textToSend(options.send), options.send);
    return config;
}

}  // namespace

// A value the settings file gave is refused naming the file and line it is on.
SessionConfig sessionConfigFor(const Options& options) {
    try {
        return configFor(options);
    } catch (const pc::UserError& error) {
        throw pc::UserError(locatedInSettings(error.what(), options.fromSettings));
    }
}

}  // namespace app
