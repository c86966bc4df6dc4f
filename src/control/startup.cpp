/*
 * Carries a run from the start-up checks through the DSR handshake to the mode menu, then
 * alternates between menu and terminal until F10 is chosen at the menu. The port base must be
 * stored before any operation on the adapter, since register addresses are computed from it. The
 * receive handler is installed once and stays in place across terminal sessions, while
 * startTerminal sets line and flags anew for each.
 */
#include "control/startup.h"

#include "comport/line_modes.h"
#include "comport/port_control.h"
#include "console/console_services.h"
#include "control/messages.h"
#include "control/terminal_loop.h"

namespace control {

namespace {

constexpr int dsrPollsPerCycle = 22;
constexpr std::uint32_t pollDelayIterations = 65536;  // a 16-bit counter from 0 round to 0
constexpr std::uint8_t scanF2 = 0x3C;
constexpr std::uint8_t scanF3 = 0x3D;

}  // namespace

void pollDelay(Program& program) {
    program.pc().spin(pollDelayIterations);
}

bool waitForDataSetReady(Program& program) {
    pc::Machine& pc = program.pc();
    for (;;) {
        for (int poll = 0; poll < dsrPollsPerCycle; ++poll) {
            // Tested before the delay, so a ready device costs no wait; a silent one gets 22 tests
            // before the time-out text.
            if (comport::dataSetReady(program.adapter)) return true;
            pollDelay(program);
        }
        console::printDollarString(pc, timeOutFirstLine);
        console::printDollarString(pc, timeOutSecondLine);
        const std::uint8_t key = console::flushAndReadKey(pc);
        if (key == 0) {
            console::readKeyDirect(pc);  // the scan code of an extended key answers too
        } else if (key == esc) {
            return false;
        }
    }
}

std::uint8_t runModeMenu(Program& program) {
    pc::Machine& pc = program.pc();
    console::clearScreen(pc);
    console::setCursor(pc, 3, 0);
    console::printDollarString(pc, menuText);
    std::uint8_t scan = 0;
    for (;;) {
        // A 0 announces an extended key, whose scan code is the next read; ordinary characters are
        // passed over.
        if (console::readKeyNoEcho(pc) != 0) continue;
        scan = console::readKeyNoEcho(pc);
        if (scan == scanF1 || scan == scanF2 || scan == scanF3 || scan == scanF10) break;
    }
    console::clearScreen(pc);
    console::setCursor(pc, 0, 0);
    return scan;
}

void startTerminal(Program& program, int row) {
    pc::Machine& pc = program.pc();
    comport::programLine(program.adapter, row);
    // Bytes may enter the ring from here on, but decoding starts only in runTerminal, after the
    // flags below are set.
    comport::enableReceiveInterrupt(program.adapter);
    if (comport::lineModeTable.row(row).isAscii()) {
        program.flags.set(murray::TerminalFlags::asciiMode);
    } else {
        program.flags.clear(murray::TerminalFlags::asciiMode);
    }
    console::setCursor(pc, 24, 0);
    console::printDollarString(pc, functionKeyLine);
    console::setCursor(pc, 0, 0);
    program.flags.clear(murray::TerminalFlags::framingMarkShown |
                        murray::TerminalFlags::transmitting | murray::TerminalFlags::figuresShift);
}

void shutdown(Program& program) {
    pc::Machine& pc = program.pc();
    // The interrupt is turned off at the UART before the old vector returns, so that received
    // bytes do not call the previous handler.
    comport::disableReceiveInterrupt(program.adapter);
    comport::removeReceiveHandler(program.adapter);
    comport::resetModemControl(program.adapter);
    console::clearScreen(pc);
    console::setCursor(pc, 0, 0);
}

void runProgramWith(pc::Machine& machine, const ProgramData& data) {
    Program program(machine, data);
    if (console::getVideoMode(machine) != 80) {
        console::printDollarString(machine, displayMessage);
        return;
    }
    // Word 0040:0000 of the BIOS data area holds the first serial port's base; 0 means none.
    const std::uint16_t base = machine.peekWord(0x0040, 0x0000);
    if (base == 0) {
        console::printDollarString(machine, adapterMessage);
        return;
    }
    program.adapter.portBase = base;
    comport::raiseDtr(program.adapter);
    if (!waitForDataSetReady(program)) return;
    comport::installReceiveHandler(program.adapter);
    for (;;) {
        const std::uint8_t key = runModeMenu(program);
        if (key == scanF10) break;
        // F2 gives 3Ch - 3Bh = 1, the 74.04 baud row.
        startTerminal(program, key - scanF1);
        runTerminal(program);
    }
    shutdown(program);
}

}  // namespace control
