/*
 * Runs the program without a screen, driven by a scenario, and writes an event log and, if asked,
 * a transcript. The command-line entry checks the scenario and opens the outputs, then chooses
 * between a run on a serial device and one on a scripted or software terminal unit. Both build a
 * machine, attach observers and event sources, run it, release the line and only then dump the
 * final screen. The exit status is 2 when the run cannot start, 1 when the machine faults and
 * otherwise 0, or 128 plus the signal that stopped a device run.
 */
#include "app/headless_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/device_binding.h"
#include "app/tu_binding.h"
#include "control/program.h"
#include "host/host_clock.h"
#include "host/host_input.h"
#include "line/event_log.h"
#include "line/scenario.h"
#include "line/scripted_tu.h"
#include "line/serial_device_log.h"
#include "line/transcript.h"
#include "pc/machine.h"

namespace app {

pc::Machine::RunEnd runScenario(line::Scenario scenario, const MachineSettings& settings,
                                std::FILE* out, std::string* faultMessage) {
    pc::Machine machine({settings.columns, settings.com1});
    line::EventLog log(out, settings.traceIo);
    machine.addObserver(&log);
    // The log is both an observer and the line itself, so what the program sends is logged even
    // with no terminal unit attached.
    machine.attachLine(&log);
    line::ScriptedTerminalUnit terminalUnit(
        std::move(scenario), [&log](pc::Machine& m) { log.screenDump(m.now(), m.video()); });
    // Added even when the software terminal unit has the line, as the scenario still supplies the
    // keys.
    machine.addEventSource(&terminalUnit);
    std::optional<line::Transcript> transcript;
    // The transcript exists only when wanted; it is built in place, so the pointer given to the
    // machine stays valid.
    if (settings.transcript) machine.addObserver(&transcript.emplace(settings.transcript));
    if (settings.terminalUnit) {
        settings.terminalUnit->attach(machine);
        settings.terminalUnit->stopAfterRecording(2 * pc::ticksPerSecond);
    }
    // Zero means no key. The press comes before run(), so the key is already waiting when the
    // program first looks.
    if (settings.startKeyScanCode) machine.keyboard().press({0, settings.startKeyScanCode});

    const auto end = machine.run(control::runProgram);
    // Done while the log and the terminal unit still exist, and before finish() and the last dump,
    // so both come after the outputs have dropped.
    machine.releaseLine();
    if (settings.terminalUnit) settings.terminalUnit->finish(machine.now());
    log.screenDump(machine.now(), machine.video());
    if (transcript) transcript->finish();
    // Copied out because the machine is gone once this returns.
    if (faultMessage) *faultMessage = machine.faultMessage();
    return end;
}

namespace {

// The scenario's keys on a machine whose COM1 is a serial device: the clock follows the host,
// as the device does, and a stop signal ends the run as cleanly as the program's own end.
int runOnDevice(line::Scenario scenario, const Options& options, std::FILE* out,
                std::FILE* transcriptOut) {
    pc::Machine machine({options.columns.value_or(80), true});
    line::EventLog log(out, options.traceIo);
    machine.addObserver(&log);
    machine.attachLine(&log);
    line::SerialDeviceLog deviceLog(out);
    DeviceMessages messages(stderr);
    // Opened before the signal handlers are installed and before the program starts, so a device
    // that cannot be used ends the run here with status 2.
    const auto device = openLineDevice(options, {&deviceLog, &messages});
    if (!device) return 2;

    host::HostInput::installSignalHandlers();
    host::HostInput input([] {}, false);
    bindLineDevice(*device, machine, input);
    host::HostClock clock(input, [] {});
    line::ScriptedTerminalUnit keys(std::move(scenario),
                                    [&log](pc::Machine& m) { log.screenDump(m.now(), m.video()); });
    machine.addEventSource(&input);
    machine.addEventSource(&keys);
    // Ties the machine's time to the host's; runScenario sets no time source.
    machine.setTimeSource(&clock);
    std::optional<line::Transcript> transcript;
    if (transcriptOut) machine.addObserver(&transcript.emplace(transcriptOut));

    const auto end = machine.run(control::runProgram);
    machine.releaseLine();
    device->close();  // the device's lines are let go before anything else happens
    log.screenDump(machine.now(), machine.video());
    if (transcript) transcript->finish();
    std::fflush(out);
    if (end == pc::Machine::RunEnd::fault) {
        std::fprintf(stderr, "rtty: the machine stopped: %s\n", machine.faultMessage().c_str());
        return 1;
    }
    // The shell's convention for a signal: SIGINT (2) gives 130 and SIGTERM (15) gives 143. A run
    // that ended by itself gives 0.
    return input.stopSignal() != 0 ? 128 + input.stopSignal() : 0;
}

}  // namespace

int runHeadless(const Options& options) {
    line::Scenario scenario;
    try {
        // Without a script the scenario stays empty and the program simply runs with no keys.
        if (!options.script.empty()) scenario = line::loadScenario(options.script);
    } catch (const line::ScenarioError& e) {
        std::fprintf(stderr, "rtty: %s\n", e.what());
        return 2;
    }
    std::unique_ptr<tu::AfskTerminalUnit> terminalUnit;
    if (options.softwareTu && !(terminalUnit = openTerminalUnit(options))) return 2;
    // In both cases something other than the script plays the line, so scripted line events are
    // refused.
    if (!options.line.empty() || options.softwareTu) {
        if (const auto problem = lineEventInScenario(scenario, options.script)) {
            std::fprintf(stderr, "rtty: %s\n", problem->c_str());
            return 2;
        }
    }
    // The scenario is checked before this point because opening with "w" empties an existing file.
    // The pointer owns only files opened here; standard output is used through the plain pointer
    // and is not closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    std::FILE* out = stdout;
    if (options.log.empty() && options.transcript == "-") {
        file.reset(std::fopen("/dev/null", "w"));  // standard output carries the transcript
        out = file.get();
    } else if (!options.log.empty()) {
        file.reset(std::fopen(options.log.c_str(), "w"));
        if (!file) {
            std::fprintf(stderr, "rtty: %s: cannot write the log (%s)\n", options.log.c_str(),
                         std::strerror(errno));
            return 2;
        }
        out = file.get();
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> transcriptFile(nullptr, &std::fclose);
    std::FILE* transcript = nullptr;
    if (options.transcript == "-") {
        transcript = stdout;
    } else if (!options.transcript.empty()) {
        transcriptFile.reset(std::fopen(options.transcript.c_str(), "w"));
        if (!transcriptFile) {
            std::fprintf(stderr, "rtty: %s: cannot write the transcript (%s)\n",
                         options.transcript.c_str(), std::strerror(errno));
            return 2;
        }
        transcript = transcriptFile.get();
    }
    // The device run does its own reporting and gives the exit status itself.
    if (!options.line.empty()) return runOnDevice(std::move(scenario), options, out, transcript);
    std::string fault;
    // The terminal unit stays owned here and outlasts the run; a null pointer leaves the scripted
    // one in charge.
    MachineSettings settings{options.columns.value_or(80), options.com1, options.traceIo,
                             transcript, terminalUnit.get()};
    if (options.mode) settings.startKeyScanCode = modeScanCode(*options.mode);
    const auto end = runScenario(std::move(scenario), settings, out, &fault);
    // Pushes the log out before a fault message goes to standard error.
    std::fflush(out);
    if (end == pc::Machine::RunEnd::fault) {
        std::fprintf(stderr, "rtty: the machine stopped: %s\n", fault.c_str());
        return 1;
    }
    return 0;
}

}  // namespace app
