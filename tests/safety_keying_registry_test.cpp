// The keying registry: every registered transmitter is released at the end of a run and when
// the program crashes, before the crash cleanup, and the program still dies of its signal.
#include "safety/keying_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "safety/crash_handlers.h"

namespace {

// A back end whose releases write its letter: to `ended` at the end, to a pipe at a crash.
class FakeTransmitter {
  public:
    FakeTransmitter(char letter, int crashPipe, std::string* ended)
        : letter_(letter),
          crashPipe_(crashPipe),
          registration_(&FakeTransmitter::releaseAtCrash, this,
                        [this, ended] { *ended += letter_; }) {}

  private:
    static void releaseAtCrash(const void* context) noexcept {
        const auto* self = static_cast<const FakeTransmitter*>(context);
        [[maybe_unused]] const auto written = write(self->crashPipe_, &self->letter_, 1);
    }

    char letter_;
    int crashPipe_;
    safety::KeyingRegistration registration_;
};

TEST(KeyingRegistry, EndOfRunReleasesEveryRegisteredBackEndInTurn) {
    std::string ended;
    std::optional<FakeTransmitter> gone;
    {
        FakeTransmitter a('A', -1, &ended);
        gone.emplace('X', -1, &ended);
        FakeTransmitter b('B', -1, &ended);
        gone.reset();  // closed before the end: nothing of it to release
        safety::releaseAll();
        EXPECT_EQ(ended, "AB");
        safety::releaseAll();
        EXPECT_EQ(ended, "ABAB") << "every end of a run releases again";
    }
    safety::releaseAll();
    EXPECT_EQ(ended, "ABAB") << "unregistered with their back ends";
}

int cleanupPipe = -1;
void writeCleanup() noexcept {
    [[maybe_unused]] const auto written = write(cleanupPipe, "C", 1);
}

struct CrashOutcome {
    std::string written;  // what the child's releases and cleanup wrote, in order
    int signal = 0;       // what the child died of; 0 if it did not die of a signal
};

// Runs `crash` in a child with two transmitters registered (and one that has gone again) and
// the crash cleanup set.
CrashOutcome crashChild(const std::function<void()>& crash) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        cleanupPipe = fds[1];
        std::string ended;
        FakeTransmitter a('A', fds[1], &ended);
        { FakeTransmitter gone('X', fds[1], &ended); }
        FakeTransmitter b('B', fds[1], &ended);
        safety::setCrashCleanup(writeCleanup);
        crash();
        _exit(0);
    }
    close(fds[1]);
    CrashOutcome outcome;
    char buffer[16];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        outcome.written.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

TEST(KeyingRegistry, CrashReleasesTransmittersThenCleansUpThenDiesOfItsSignal) {
    const struct {
        const char* what;
        std::function<void()> crash;
        int signal;
    } cases[] = {
        {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"std::terminate", [] { std::terminate(); }, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CrashOutcome outcome = crashChild(c.crash);
        EXPECT_EQ(outcome.written, "ABC") << "once each, transmitters first";
        EXPECT_EQ(outcome.signal, c.signal);
    }
}

TEST(KeyingRegistry, ExitWithoutACrashReleasesNothingAtCrash) {
    const CrashOutcome outcome = crashChild([] {});
    EXPECT_EQ(outcome.written, "");
    EXPECT_EQ(outcome.signal, 0);
}

}  // namespace
