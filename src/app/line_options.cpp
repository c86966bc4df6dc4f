#include "app/line_options.h"

#include <filesystem>

#include "app/tu_options.h"
#include "pc/user_error.h"

namespace app {

namespace {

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

}  // namespace

line::Scenario scenarioFor(const Options& options) {
    line::Scenario scenario;
    if (!options.script.empty()) scenario = line::loadScenario(options.script);
    if (!options.line.empty() || options.softwareTu)
        refuseLineEvents(scenario, options.script,
                         options.softwareTu
                             ? "the software TU (--tu, --audio-in, --audio-out) has COM1's line"
                             : "--line gives COM1 to the device");
    return scenario;
}

std::string lockDirectoryFor(const Options& options) {
    if (!options.lockDirectory.empty()) return options.lockDirectory;
    std::error_code error;
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/var/lock";
}

LineBinding lineBindingFor(const Options& options, const std::string& lockDirectory) {
    if (!options.line.empty()) return DeviceLine{options.line, lockDirectory};
    if (options.softwareTu) return softwareTuLineFor(options);
    return ScriptedLine{};
}

}  // namespace app
