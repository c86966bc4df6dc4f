#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_run.h"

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

// Runs a scenario given as text through the headless machine.
ScenarioRun runScenario(std::string_view scenario, app::MachineSettings settings = {});

// Seconds of a log line's time field.
double timeOf(const std::string& line);

}  // namespace testing_support
