#pragma once
#include <cstdio>
#include <optional>

#include "host/terminal_relay.h"

namespace host {

// The user's terminal in curses mode for the life of the object: raw keys (Ctrl+C is a key),
// no echo, a short Esc delay. ncurses draws on the relay's pseudo-terminal, never on the
// terminal itself, so that a terminal that stops reading cannot hold up the run; the terminal
// is set raw meanwhile, the relay carrying the bytes both ways. The destructor gives the
// terminal back as it was, waiting a bounded time for it to take ncurses' last output; so does
// a crash, as the crash cleanup, once the keying registry has released the transmitters.
class TerminalSession {
  public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // What the keys are read from: ncurses' side of the relay.
    int keyDescriptor() const { return relay_->screen(); }
    // The terminal changed its size: ncurses' screen takes the new one.
    void followSize();
    // Whether the terminal stalled, and whether its screen must be drawn whole, since the last
    // look (the relay's changes, for the machine's loop).
    TerminalRelay::Changes takeChanges() { return relay_->takeChanges(); }

    // SIGTSTP: gives the terminal back, stops the process, and takes the terminal again once
    // it is continued; the screen must then be drawn whole.
    void suspend();

    // Gives the terminal back (the destructor does, if not done): whether it took all that
    // ncurses wrote, its own ending included, so that what follows can be written to it.
    bool end();

    // How long the end waits for a terminal that takes nothing of ncurses' last output.
    static constexpr std::chrono::milliseconds endBound{1000};

  private:
    std::optional<TerminalRelay> relay_;
    std::FILE* screenFile_ = nullptr;  // ncurses' stream on the relay's pseudo-terminal
    void* screen_ = nullptr;           // ncurses' SCREEN
    bool tookAll_ = false;             // once ended
};

}  // namespace host
