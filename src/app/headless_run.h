#pragma once
#include <cstdio>

#include "app/options.h"
#include "line/scenario.h"
#include "pc/machine.h"

namespace app {

struct MachineSettings {
    int columns = 80;
    bool com1 = true;
    bool traceIo = false;
    std::FILE* transcript = nullptr;
};

// Runs the program on a machine driven by the scenario, writing the log to `out`; a final
// screen dump follows the end of the run, after the line's outputs have been released.
pc::Machine::RunEnd runScenario(line::Scenario scenario, const MachineSettings& settings,
                                std::FILE* out, std::string* faultMessage = nullptr);

// The whole headless run of the command line; gives the exit status.
int runHeadless(const Options& options);

}  // namespace app
