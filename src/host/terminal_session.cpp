#include "host/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <string>
#include <system_error>

#include "host/host_input.h"
#include "host/terminal_capabilities.h"
#include "pc/user_error.h"
#include "safety/crash_handlers.h"

namespace host {

namespace {

termios savedTerminal{};
bool haveSavedTerminal = false;
std::atomic<bool> active{false};
std::atomic<int> crashOutput{STDOUT_FILENO};

// What a crash writes to leave the alternate screen with a visible cursor and plain colours.
constexpr char resetSequence[] = "\033[0m\033[?25h\033[?1049l\r\n";

// Through the relay's non-blocking description: a terminal that does not read loses these
// bytes rather than hold up the end.
void restoreAfterCrash() noexcept {
    if (!active.exchange(false)) return;
    if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    [[maybe_unused]] const auto written =
        write(crashOutput.load(), resetSequence, sizeof resetSequence - 1);
}

void setRaw() {
    if (!haveSavedTerminal) return;
    termios raw = savedTerminal;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

}  // namespace

TerminalSession::TerminalSession() {
    std::setlocale(LC_ALL, "");
    // Numbers are read and written the C way whatever the locale: Hamlib, which reads the rig's
    // frequency, switches LC_NUMERIC to "C" and back through a name that the switch frees
    // unless it was "C" already.
    std::setlocale(LC_NUMERIC, "C");
    try {
        relay_.emplace(STDIN_FILENO, STDOUT_FILENO, attributeReset());
    } catch (const std::system_error& e) {
        throw pc::UserError(std::string("the terminal: ") + e.what());
    }
    haveSavedTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    crashOutput = relay_->output();
    safety::setCrashCleanup(restoreAfterCrash);
    // The terminal passes every byte both ways untouched; the pseudo-terminal, which has its
    // modes, does what ncurses asks of them.
    setRaw();
    active = true;
    const int fd = fcntl(relay_->screen(), F_DUPFD_CLOEXEC, 0);
    screenFile_ = fd >= 0 ? fdopen(fd, "r+") : nullptr;
    set_escdelay(25);
    SCREEN* screen = screenFile_ ? newterm(nullptr, screenFile_, screenFile_) : nullptr;
    if (!screen) {
        restoreAfterCrash();
        safety::setCrashCleanup(nullptr);
        if (screenFile_) std::fclose(screenFile_);
        throw pc::UserError("the terminal: ncurses cannot start on it");
    }
    screen_ = screen;
    def_prog_mode();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    addCommonFunctionKeySequences();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
}

TerminalSession::~TerminalSession() {
    end();
}

bool TerminalSession::end() {
    if (!screen_) return tookAll_;
    relay_->keepTheEnding();
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    std::fclose(screenFile_);
    tookAll_ = relay_->finish(endBound);
    safety::setCrashCleanup(nullptr);
    if (active.exchange(false) && haveSavedTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    crashOutput = STDOUT_FILENO;
    return tookAll_;
}

void TerminalSession::suspend() {
    endwin();
    relay_->waitUntilPassedOn(endBound);
    if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    HostInput::stopAsTstpWould();
    setRaw();
    refresh();  // ncurses takes its modes and the screen again
}

void TerminalSession::followSize() {
    const winsize size = relay_->followSize();
    // ncurses answers a new size with a KEY_RESIZE, which comes back here: only a change of
    // size is passed on.
    if (size.ws_row > 0 && size.ws_col > 0 && (size.ws_row != LINES || size.ws_col != COLS))
        resizeterm(size.ws_row, size.ws_col);
}

}  // namespace host
