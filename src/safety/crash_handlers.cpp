#include "safety/crash_handlers.h"

#include <pthread.h>
#include <atomic>

#include <csignal>
#include <cstdlib>
#include <exception>

#include "safety/keying_registry.h"

namespace safety {

namespace {

// Every signal whose default action ends the process. The stop signals (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) are here until a run installs its orderly stop for them; the real-time
// signals, which end it too, are added from SIGRTMIN on.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS,
                                SIGXCPU, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                                SIGPWR,  SIGSTKFLT, SIGTERM, SIGHUP,  SIGINT,    SIGQUIT};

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

void endNow(int signal) noexcept {
    releaseAndCleanUp();
    std::signal(signal, SIG_DFL);
    // Called in the signal's own handler, the signal is blocked: raised, it would wait.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // a signal whose default is not to end the process
}

void installCrashHandlers() {
    static std::atomic_flag installed = ATOMIC_FLAG_INIT;
    if (installed.test_and_set()) return;
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int number : fatalSignals)
        sigaction(number, &action, nullptr);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        sigaction(number, &action, nullptr);
    // A write past the file size limit or to a reader that has gone fails, and is told as a
    // failed write, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(onTerminate);
}

void setCrashCleanup(void (*cleanup)() noexcept) {
    installCrashHandlers();
    crashCleanup.store(cleanup);
}

}  // namespace safety
