#pragma once

namespace safety {

// Installs, once, what runs when the program crashes or is ended by a signal it does not
// otherwise handle: every signal whose default action ends the process (SIGSEGV, SIGABRT,
// SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) and std::terminate. In this order it
// releases every registered transmitter, runs the crash cleanup, then lets the program die as
// it would have without us: the signal again, with its default action (std::terminate:
// abort()). SIGPIPE and SIGXFSZ are ignored, so that the write fails and is told.
void installCrashHandlers();

// Ends the process at once with `signal`'s default action, as a crash does: the transmitters
// released and the crash cleanup run first. For a signal handler: async-signal-safe.
[[noreturn]] void endNow(int signal) noexcept;

// What a crash puts right once the transmitters are released: the user's terminal. It must be
// async-signal-safe; null for nothing. Setting one installs the crash handlers.
void setCrashCleanup(void (*cleanup)() noexcept);

}  // namespace safety
