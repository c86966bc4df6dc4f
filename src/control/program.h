#pragma once
#include "console/receive_window.h"
#include "murray/terminal_flags.h"
#include "pc/machine.h"
#include "serial/adapter.h"

namespace control {

// All of the program's state, created fresh for each run.
struct Program {
    explicit Program(pc::Machine& machine) : adapter(machine) {}
    pc::Machine& pc() { return adapter.pc; }

    serial::Adapter adapter;  // portBase and the receive ring
    murray::TerminalFlags flags;
    console::WindowFlags window;
};

// The program's entry: start-up checks, the DSR handshake, the menu and the terminal until F10
// at the menu. Every ending is a return from here.
void runProgram(pc::Machine& machine);

}  // namespace control
