#include "host/terminal_session.h"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>

#include "host/terminal_capabilities.h"
#include "safety/crash_handlers.h"

namespace host {

namespace {

termios savedTerminal{};
bool haveSavedTerminal = false;
bool active = false;

// What a crash writes to leave the alternate screen with a visible cursor and plain colours.
constexpr char resetSequence[] = "\033[0m\033[?25h\033[?1049l\r\n";

void restoreAfterCrash() noexcept {
    if (!active) return;
    active = false;
    if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    [[maybe_unused]] const auto written =
        write(STDOUT_FILENO, resetSequence, sizeof resetSequence - 1);
}

}  // namespace

TerminalSession::TerminalSession() {
    std::setlocale(LC_ALL, "");
    // Numbers are read and written the C way whatever the locale: Hamlib, which reads the rig's
    // frequency, switches LC_NUMERIC to "C" and back through a name that the switch frees
    // unless it was "C" already.
    std::setlocale(LC_NUMERIC, "C");
    haveSavedTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    safety::setCrashCleanup(restoreAfterCrash);
    set_escdelay(25);
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    addCommonFunctionKeySequences();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    active = true;
}

TerminalSession::~TerminalSession() {
    safety::setCrashCleanup(nullptr);
    if (!active) return;
    active = false;
    endwin();
}

}  // namespace host
