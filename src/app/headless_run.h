#pragma once
#include <cstdio>

#include "app/options.h"
#include "line/scenario.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"

namespace app {

struct MachineSettings {
    int columns = 80;
    bool com1 = true;
    bool traceIo = false;
    std::FILE* transcript = nullptr;
    // The software terminal unit on COM1's line instead of the scenario's scripted one; the
    // run then ends two seconds after its recording has been played.
    tu::AfskTerminalUnit* terminalUnit = nullptr;
    std::uint8_t startKeyScanCode = 0;  // a function key pressed before the program starts
};

// Runs the program on a machine driven by the scenario, writing the log to `out`; a final
// screen dump follows the end of the run, after the line's outputs have been released.
pc::Machine::RunEnd runScenario(line::Scenario scenario, const MachineSettings& settings,
                                std::FILE* out, std::string* faultMessage = nullptr);

// The whole headless run of the command line; gives the exit status.
int runHeadless(const Options& options);

}  // namespace app
