/*
 * Runs the emulated PC in the user's own terminal. The scenario, the output files, the line device
 * and the software TU are checked or opened first, while error messages can still reach the normal
 * screen, and a failure there ends with status 2. The machine then gets its lines, observers,
 * event sources and clock, and a single call to run carries the program to its end. The terminal
 * session lives in an inner block, so that the closing messages are printed after the terminal is
 * given back.
 */
#include "app/interactive_run.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_binding.h"
#include "app/tu_binding.h"
#include "control/program.h"
#include "host/host_clock.h"
#include "host/host_input.h"
#include "host/line_panel.h"
#include "host/screen_view.h"
#include "host/speaker_bell.h"
#include "host/speaker_sound.h"
#include "host/terminal_session.h"
#include "line/event_log.h"
#include "line/scenario.h"
#include "line/scripted_tu.h"
#include "line/serial_device_log.h"
#include "line/transcript.h"
#include "pc/cp437.h"

namespace app {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A terminal narrower than 80 columns gets a PC with a 40-column display.
int terminalColumns() {
    // A failed call or a reported width of 0 falls back to 80.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Empties a file that already exists. A failure is reported here with errno's text, so on nullopt
// the caller only has to return.
std::optional<FilePtr> openOutput(const std::string& path, const char* what) {
    FilePtr file(std::fopen(path.c_str(), "w"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "rtty: %s: cannot write the %s (%s)\n", path.c_str(), what,
                     std::strerror(errno));
        return std::nullopt;
    }
    return file;
}

// The machine's last screen, its non-blank rows, on the normal screen after the terminal is
// given back, so that a closing message stays readable.
void printLastScreen(const pc::Video& video) {
    std::vector<std::string> rows;
    for (int r = 0; r < pc::Video::rows; ++r) {
        std::string row;
        for (int c = 0; c < video.columns(); ++c)
            row += pc::cp437Glyph(video.cell(0, r, c).character);
        // In a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an
        // empty string. "AB" followed by spaces gives 1 + 1 = 2 and keeps "AB".
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::size_t first = 0;
    while (first < rows.size() && rows[first].empty())
        ++first;
    // Only the blank rows above and below the text are dropped; those between two lines of text
    // are printed as empty lines.
    for (std::size_t i = first; i < rows.size(); ++i)
        std::printf("%s\n", rows[i].c_str());
}

}  // namespace

int runInteractive(const Options& options) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "rtty: the interactive terminal needs a terminal; use --headless\n");
        return 2;
    }
    line::Scenario scenario;
    if (!options.script.empty()) {
        try {
            scenario = line::loadScenario(options.script);
        } catch (const line::ScenarioError& e) {
            std::fprintf(stderr, "rtty: %s\n", e.what());
            return 2;
        }
        // With a device or the software TU on COM1's line, a scenario may still type keys but may
        // not hold line events of its own.
        if (!options.line.empty() || options.softwareTu) {
            if (const auto problem = lineEventInScenario(scenario, options.script)) {
                std::fprintf(stderr, "rtty: %s\n", problem->c_str());
                return 2;
            }
        }
    }
    // These own the files that the log, the device log and the transcript write to through plain
    // pointers. Being declared before them, they are closed after them.
    std::optional<FilePtr> logFile, transcriptFile;
    if (!options.log.empty()) {
        if (!(logFile = openOutput(options.log, "log"))) return 2;
        std::setvbuf(logFile->get(), nullptr, _IOLBF, 0);  // nothing lost if the run crashes
    }
    if (!options.transcript.empty()) {
        if (options.transcript == "-") {
            std::fprintf(stderr, "rtty: --transcript - needs --headless (the screen is in use)\n");
            return 2;
        }
        if (!(transcriptFile = openOutput(options.transcript, "transcript"))) return 2;
    }

    // A width given by the user wins. Otherwise a 72-column terminal gives 40 columns, and one of
    // 80 or 132 gives 80.
    const int columns = options.columns.value_or(terminalColumns() < 80 ? 40 : 80);
    pc::Machine machine({columns, options.com1});
    host::LinePanel panel;
    machine.attachLine(&panel);
    // Stays empty without --log, so each later use tests it first. When present it is attached
    // twice, as an observer and as a line.
    std::optional<line::EventLog> log;
    if (logFile) {
        log.emplace(logFile->get(), options.traceIo);
        machine.addObserver(&*log);
        machine.attachLine(&*log);
    }
    std::optional<line::Transcript> transcript;
    if (transcriptFile) machine.addObserver(&transcript.emplace(transcriptFile->get()));
    // The device is opened before the terminal is taken, so that a busy port is said plainly.
    std::optional<line::SerialDeviceLog> deviceLog;
    DevicePanel devicePanel(panel);
    std::unique_ptr<line::SerialDevice> device;
    // The panel is told of the device's state in every such run, the log only when there is one.
    if (!options.line.empty()) {
        std::vector<line::DeviceReport*> reports{&devicePanel};
        if (logFile) reports.push_back(&deviceLog.emplace(logFile->get()));
        if (!(device = openLineDevice(options, reports))) return 2;
    }
    std::unique_ptr<tu::AfskTerminalUnit> softwareTu;
    if (options.softwareTu) {
        if (!(softwareTu = openTerminalUnit(options))) return 2;
        softwareTu->attach(machine);  // the recording plays in real time from the start
    }
    if (options.mode) machine.keyboard().press({0, modeScanCode(*options.mode)});
    // The speaker's tone on the sound card when there is one, else the terminal's bell.
    host::SpeakerBell bell;
    std::unique_ptr<host::SpeakerSound> sound;
    // With sound off neither the sound card nor the bell is attached, and the speaker stays
    // silent.
    if (options.sound) {
        sound = host::SpeakerSound::open();
        if (sound) {
            machine.addObserver(sound.get());
        } else {
            machine.addObserver(&bell);
        }
    }

    // Stays 0 for a normal end; a stop signal or a fault changes it below.
    int status = 0;
    {
        // The handlers are in place before the session takes the terminal, so a signal that comes
        // while the screen is in use already meets them.
        host::HostInput::installSignalHandlers();
        host::TerminalSession session;
        host::ScreenView view(machine, panel);
        // Input, view and clock are tied together here: a resize noticed by the input reaches the
        // view, and the clock, built on the input, calls for the view's updates. The view must
        // therefore outlive both, which the order of declaration gives.
        host::HostInput input([&view] { view.resized(); });
        host::HostClock clock(input, [&view] { view.update(); });
        line::ScriptedTerminalUnit terminalUnit(std::move(scenario), [&log](pc::Machine& m) {
            if (log) log->screenDump(m.now(), m.video());
        });
        if (device) bindLineDevice(*device, machine, input);
        machine.addEventSource(&input);
        machine.addEventSource(&terminalUnit);
        machine.setTimeSource(&clock);

        const auto end = machine.run(control::runProgram);
        machine.releaseLine();  // the transmitter is never left keyed, however the run ends
        if (device) device->close();
        if (softwareTu) softwareTu->finish(machine.now());
        if (log) log->screenDump(machine.now(), machine.video());
        // SIGTERM, number 15, gives 143. The fault test comes second, so a fault wins over a
        // signal.
        if (input.stopSignal() != 0) status = 128 + input.stopSignal();
        if (end == pc::Machine::RunEnd::fault) status = 1;
    }
    if (transcript) transcript->finish();
    printLastScreen(machine.video());
    // Only a fault gives 1 here, since a signal's status is above 128.
    if (status == 1)
        std::fprintf(stderr, "rtty: the machine stopped: %s\n", machine.faultMessage().c_str());
    return status;
}

}  // namespace app
