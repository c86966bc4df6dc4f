#include "host/terminal_session.h"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

namespace host {

namespace {

void (*emergencyRelease)() = nullptr;
termios savedTerminal{};
bool haveSavedTerminal = false;
bool active = false;

// What a crash writes to leave the alternate screen with a visible cursor and plain colours.
constexpr char resetSequence[] = "\033[0m\033[?25h\033[?1049l\r\n";

void restoreAfterCrash() {
    if (emergencyRelease) emergencyRelease();
    if (!active) return;
    active = false;
    if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    [[maybe_unused]] const auto written =
        write(STDOUT_FILENO, resetSequence, sizeof resetSequence - 1);
}

void onFatalSignal(int number) {
    restoreAfterCrash();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void onTerminate() {
    restoreAfterCrash();
    std::abort();
}

}  // namespace

void TerminalSession::setEmergencyRelease(void (*release)()) {
    emergencyRelease = release;
}

TerminalSession::TerminalSession() {
    std::setlocale(LC_ALL, "");
    haveSavedTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    std::set_terminate(onTerminate);
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        std::signal(number, onFatalSignal);
    }
    set_escdelay(25);
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    active = true;
}

TerminalSession::~TerminalSession() {
    if (!active) return;
    active = false;
    endwin();
}

}  // namespace host
