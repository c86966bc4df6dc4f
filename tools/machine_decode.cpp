#include "machine_decode.h"

#include <cstdio>
#include <cstdlib>

#include "control/program.h"
#include "line/scenario.h"
#include "line/scripted_tu.h"
#include "line/transcript.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"

namespace channel {

MachineRun runTerminal(const tu::Settings& settings, std::unique_ptr<tu::SampleSource> input,
                       std::unique_ptr<tu::SampleSink> output, std::string_view keys) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    MachineRun run;
    {
        pc::Machine machine;
        tu::AfskTerminalUnit terminalUnit(settings, std::move(input), std::move(output));
        terminalUnit.attach(machine);
        if (terminalUnit.recordingEnd() != pc::never)
            terminalUnit.stopAfterRecording(2 * pc::ticksPerSecond);
        line::ScriptedTerminalUnit operatorKeys(line::parseScenario(keys, "keys"),
                                                [](pc::Machine&) {});
        machine.addEventSource(&operatorKeys);
        line::Transcript transcript(out);
        machine.addObserver(&transcript);
        machine.run(control::runProgram);
        machine.releaseLine();
        terminalUnit.finish(machine.now());
        transcript.finish();
        run.characters = terminalUnit.charactersDelivered();
        run.seconds = static_cast<double>(machine.now()) / static_cast<double>(pc::ticksPerSecond);
    }
    std::fclose(out);
    run.transcript.assign(text, size);
    std::free(text);
    return run;
}

}  // namespace channel
