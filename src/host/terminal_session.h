#pragma once

namespace host {

// The user's terminal in curses mode for the life of the object: raw keys (Ctrl+C is a key),
// no echo, a short Esc delay. The destructor gives the terminal back; so does a crash, as the
// crash cleanup, once the keying registry has released the transmitters.
class TerminalSession {
  public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
};

}  // namespace host
