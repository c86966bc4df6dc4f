#pragma once

namespace safety {

// Installs, once, what runs when the program crashes: the fatal signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) and std::terminate. In this order it releases every registered
// transmitter, runs the crash cleanup, then lets the program die as it would have without us:
// the signal again, with its default action (std::terminate: abort()).
void installCrashHandlers();

// What a crash puts right once the transmitters are released: the user's terminal. It must be
// async-signal-safe; null for nothing. Setting one installs the crash handlers.
void setCrashCleanup(void (*cleanup)() noexcept);

}  // namespace safety
