#include "safety/crash_handlers.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "safety/keying_registry.h"

namespace safety {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<void (*)() noexcept> crashCleanup{nullptr};
std::atomic_flag cleanedUp = ATOMIC_FLAG_INIT;

// Transmitters first: they are what can do harm while the rest is put right.
void releaseAndCleanUp() noexcept {
    releaseAllAtCrash();
    if (cleanedUp.test_and_set()) return;
    if (const auto cleanup = crashCleanup.load()) cleanup();
}

void onFatalSignal(int number) {
    releaseAndCleanUp();
    // The handler was reset as it was entered (SA_RESETHAND) and the signal is not blocked in
    // it (SA_NODEFER): raised again, it ends the program with the default action at once.
    std::raise(number);
}

void onTerminate() {
    releaseAndCleanUp();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

void installCrashHandlers() {
    static std::atomic_flag installed = ATOMIC_FLAG_INIT;
    if (installed.test_and_set()) return;
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int number : fatalSignals)
        sigaction(number, &action, nullptr);
    std::set_terminate(onTerminate);
}

void setCrashCleanup(void (*cleanup)() noexcept) {
    installCrashHandlers();
    crashCleanup.store(cleanup);
}

}  // namespace safety
