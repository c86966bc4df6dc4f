#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/session_config.h"
#include "pc/machine.h"

namespace testing_support {

struct ScenarioRun {
    std::string log;
    pc::Machine::RunEnd end;
    std::vector<std::string> lines() const;
    // The log's events without the screen dumps: "TIME EVENT ARGS" lines.
    std::vector<std::string> events() const;
    // Events whose name (the word after the time) is one of the given ones, time included.
    std::vector<std::string> eventsNamed(std::initializer_list<std::string_view> names) const;
    // The rows of the n-th screen dump (0 first, -1 the final one), without the frame bars,
    // and its cursor line ("cursor R C").
    std::vector<std::string> screen(int n = -1) const;
    std::string cursor(int n = -1) const;
};

// Runs a scenario given as text through a session on the scripted line, on virtual time.
// The program's data, as --call patches it, can be given.
ScenarioRun runScenario(std::string_view scenario, app::MachineSettings settings = {},
                        const control::ProgramData& program = {});

// Seconds of a log line's time field, and the same as whole microseconds, exactly.
double timeOf(const std::string& line);
std::int64_t microsOf(const std::string& line);

// The log's events at times in [from, to), each without its time.
std::vector<std::string> eventsBetween(const ScenarioRun& run, double from, double to = 1e9);
// The bytes of the `tx` events, as "1B 01 04".
std::string sentBytes(const ScenarioRun& run);
// How many times the alert tone started.
int beeps(const ScenarioRun& run);
// A screen row without its trailing blanks.
std::string trimmed(std::string row);

}  // namespace testing_support
