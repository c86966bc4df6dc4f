#pragma once

namespace host {

// The user's terminal in curses mode for the life of the object: raw keys (Ctrl+C is a key),
// no echo, a short Esc delay. The destructor, std::terminate and fatal signals give the
// terminal back; a registered release function frees the line first on every path.
class TerminalSession {
  public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Called on a crash before the terminal is restored; must be async-signal-safe.
    static void setEmergencyRelease(void (*release)());
};

}  // namespace host
