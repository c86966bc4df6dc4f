#pragma once
#include <string>

#include "comport/adapter.h"
#include "console/receive_window.h"
#include "cwid/cw_identifier.h"
#include "murray/terminal_flags.h"
#include "pc/machine.h"

namespace control {

// The program's data that an operator may replace before a run, as bytes are patched in a
// copy of a program file: the identification text, the built-in ten bytes or a text sized to
// the operator's call. The program itself never writes it.
struct ProgramData {
    std::string cwIdMessage{cwid::cwIdMessage.begin(), cwid::cwIdMessage.end()};
};

// All of the program's state, created fresh for each run.
struct Program {
    explicit Program(pc::Machine& machine, const ProgramData& programData = {})
        : adapter(machine), data(programData) {}
    pc::Machine& pc() { return adapter.pc; }

    comport::Adapter adapter;  // portBase and the receive ring
    const ProgramData data;
    murray::TerminalFlags flags;
    console::WindowFlags window;
};

// The program's entry: start-up checks, the DSR handshake, the menu and the terminal until F10
// at the menu, on its data as an operator patched it. Every ending is a return from here.
void runProgramWith(pc::Machine& machine, const ProgramData& data);

}  // namespace control
