// The software terminal unit's PTT: the control that follows RTS (release delay, watchdog,
// the audio output's loss, a failed link), a serial port's modem line on a pseudo-terminal, and
// Hamlib's dummy rig, in this process (model 1) and behind rigctld (model 2).
//
// A pseudo-terminal has no modem lines: TIOCMBIS and TIOCMBIC on it fail with ENOTTY. So the
// port's own handling (the lock, the exclusive open, refusing a port without modem lines) is
// tested on a real pty, and what it does to the lines is tested with the modem-line calls
// logged in place of the kernel's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "line/cat_ptt.h"
#include "line/ptt_control.h"
#include "line/serial_ptt.h"
#include "pc/user_error.h"
#include "safety/keying_registry.h"
#include "support/rigctld.h"
#include "support/test_directory.h"

namespace {

constexpr pc::Ticks second = pc::ticksPerSecond;
constexpr pc::Ticks ms = pc::ticksPerSecond / 1000;

// ---------------------------------------------------------------- following RTS

struct KeyLog {
    std::vector<std::string> calls;
    bool failing = false;
    bool reopenable = true;
    line::PttKey::Status status;  // what a key whose link works off the loop says
};

class LoggedKey : public line::PttKey {
  public:
    explicit LoggedKey(KeyLog& log) : log_(log) {}
    std::string name() const override { return "test key"; }
    bool set(bool keyed) override {
        log_.calls.push_back(keyed ? "key" : "release");
        if (log_.failing) failure_ = "link gone";
        return !log_.failing;
    }
    const std::string& failure() const override { return failure_; }
    Status status() override {
        if (log_.status.lost) failure_ = "link gone";
        return log_.status;
    }
    bool reopen() override {
        log_.calls.push_back("reopen");
        if (log_.reopenable) log_.failing = false;
        return log_.reopenable;
    }

  private:
    KeyLog& log_;
    std::string failure_;
};

struct Control {
    explicit Control(pc::Ticks timeout = 600 * second, pc::Ticks releaseDelay = 0, bool vox = false)
        : control(
              vox ? nullptr : std::make_unique<LoggedKey>(log), timeout, releaseDelay,
              [this](pc::Ticks, const std::string& note) { notes.push_back(note); },
              [this](pc::Ticks) { ++silenced; }) {}
    // Runs what falls due up to `time`, as the machine would.
    void runTo(pc::Ticks time) {
        while (control.nextEventTime() <= time)
            control.advance(control.nextEventTime());
    }
    KeyLog log;
    std::vector<std::string> notes;
    int silenced = 0;  // times the transmitted audio was cut off
    line::PttControl control;
};

using Calls = std::vector<std::string>;

TEST(PttControl, FollowsRtsAndReleasesOnceTheAudioSentHasBeenHeard) {
    Control c(600 * second, 70 * ms);
    c.control.rtsChanged(1 * second, true);
    EXPECT_TRUE(c.control.keyed());
    c.control.rtsChanged(5 * second, false);
    EXPECT_TRUE(c.control.keyed());  // the last of the audio is still on its way
    c.runTo(5 * second + 69 * ms);
    EXPECT_TRUE(c.control.keyed());
    c.runTo(5 * second + 70 * ms);
    EXPECT_FALSE(c.control.keyed());
    // Keyed again before the release was due: it stays keyed, with no gap.
    c.control.rtsChanged(6 * second, true);
    c.control.rtsChanged(7 * second, false);
    c.control.rtsChanged(7 * second + 10 * ms, true);
    c.runTo(8 * second);
    EXPECT_TRUE(c.control.keyed());
    EXPECT_EQ(c.log.calls, (Calls{"key", "release", "key"}));
    EXPECT_TRUE(c.notes.empty());
    EXPECT_EQ(c.silenced, 0);  // RTS ends the audio itself
}

TEST(PttControl, TheWatchdogReleasesSaysSoAndWaitsForRtsToGoOff) {
    Control c(10 * second);
    c.control.rtsChanged(0, true);
    c.runTo(10 * second - 1);
    EXPECT_TRUE(c.control.keyed());
    c.runTo(10 * second);
    EXPECT_FALSE(c.control.keyed());
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("PTT TIMEOUT"), std::string::npos) << c.notes[0];
    c.runTo(100 * second);
    EXPECT_FALSE(c.control.keyed());
    c.control.rtsChanged(101 * second, false);
    EXPECT_EQ(c.notes.back(), "");
    c.control.rtsChanged(102 * second, true);  // a new transmission: a new watchdog
    c.runTo(111 * second);
    EXPECT_TRUE(c.control.keyed());
    EXPECT_EQ(c.log.calls, (Calls{"key", "release", "key"}));
    EXPECT_EQ(c.silenced, 1);
}

TEST(PttControl, OnTheHostsClockTheWatchdogCountsAStallThatMachineTimeLeftOut) {
    Control c(5 * second);
    pc::Ticks wall = 0;  // the host's time: machine time, plus what a stall took
    c.control.setWallClock([&] { return wall; });
    c.control.rtsChanged(0, true);
    wall = 1 * second;
    c.runTo(1 * second);
    EXPECT_TRUE(c.control.keyed());
    wall = 9 * second;  // stopped 8 s, which machine time drops
    c.runTo(1 * second + line::PttControl::wallClockLook);
    EXPECT_FALSE(c.control.keyed()) << "not released within a look of the stall's end";
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("PTT TIMEOUT"), std::string::npos) << c.notes[0];
}

TEST(PttControl, AKeyOffTheLoopIsLitWhenConfirmedSaidSlowAndReleasedAtOnceWhenLost) {
    Control c;
    c.log.status.confirmed = false;
    c.control.rtsChanged(0, true);
    EXPECT_TRUE(c.control.keyed());
    EXPECT_FALSE(c.control.lit()) << "lit before the rig took it";
    c.log.status.confirmed = true;
    c.runTo(line::PttControl::statusLook);
    EXPECT_TRUE(c.control.lit());
    c.log.status.slow = true;
    c.runTo(2 * line::PttControl::statusLook);
    ASSERT_FALSE(c.notes.empty());
    EXPECT_EQ(c.notes.back(), "PTT SLOW");
    c.log.status = {.lost = true, .slow = false, .confirmed = std::nullopt, .releasedByRig = false};
    c.runTo(3 * line::PttControl::statusLook);
    EXPECT_FALSE(c.control.keyed());
    EXPECT_FALSE(c.control.lit());
    EXPECT_EQ(c.notes.back(), "PTT LOST: link gone");
    EXPECT_EQ(c.silenced, 1) << "the audio goes on behind a lost link";
}

TEST(PttControl, WithVoxTheWatchdogSilencesTheAudio) {
    Control c(10 * second, 0, true);
    c.control.rtsChanged(0, true);
    c.runTo(10 * second);
    EXPECT_EQ(c.silenced, 1);
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("PTT TIMEOUT"), std::string::npos) << c.notes[0];
}

TEST(PttControl, TheAudioOutputGoingAwayReleasesAtOnce) {
    Control c(600 * second, 70 * ms);
    c.control.rtsChanged(0, true);
    c.control.setAudioLost(second, true);
    EXPECT_FALSE(c.control.keyed());  // no release delay: nothing is being heard
    c.control.setAudioLost(2 * second, false);
    EXPECT_TRUE(c.control.keyed());  // RTS is still on, and the audio is back
    c.control.setAudioLost(3 * second, true);
    c.control.rtsChanged(4 * second, true);
    EXPECT_FALSE(c.control.keyed());
    EXPECT_EQ(c.log.calls, (Calls{"key", "release", "key", "release"}));
    EXPECT_EQ(c.silenced, 2);
}

TEST(PttControl, AFailedLinkIsSaidReopenedAndNotKeyedUntilRtsComesAgain) {
    Control c;
    c.control.rtsChanged(0, true);
    c.log.failing = true;
    c.log.reopenable = false;
    c.control.rtsChanged(second, false);  // the release fails: the link is gone
    ASSERT_FALSE(c.notes.empty());
    EXPECT_NE(c.notes.back().find("PTT LOST: link gone"), std::string::npos) << c.notes.back();
    c.control.rtsChanged(2 * second, true);  // a transmission while it is gone
    EXPECT_FALSE(c.control.keyed());
    c.runTo(3 * second);  // one look a second
    c.log.reopenable = true;
    c.runTo(4 * second);
    EXPECT_FALSE(c.control.keyed());  // back, released: that transmission is not keyed
    c.control.rtsChanged(5 * second, false);
    c.control.rtsChanged(6 * second, true);
    EXPECT_TRUE(c.control.keyed());
    EXPECT_EQ(c.log.calls, (Calls{"key", "release", "reopen", "reopen", "reopen", "key"}));
    EXPECT_EQ(c.notes.back(), "");
}

// ---------------------------------------------------------------- a serial port's modem line

// The calls the port makes to its lines, logged to a descriptor (a signal handler may write).
int callLog = -1;
int loggedCall(const char* what, int bits) noexcept {
    char text[32];
    int n = 0;
    for (const char* p = what; *p; ++p)
        text[n++] = *p;
    if (bits & TIOCM_RTS)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " RTS");
    if (bits & TIOCM_DTR)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " DTR");
    text[n++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(callLog, text, static_cast<std::size_t>(n));
    return 0;
}
const line::ModemLineCalls loggedCalls{
    [](int, int bits) noexcept { return loggedCall("set", bits); },
    [](int, int bits) noexcept { return loggedCall("clear", bits); }};

struct Pty {
    Pty() {
        char name[64];
        openpty(&master, &slave, name, nullptr, nullptr);
        path = name;
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    int master = -1, slave = -1;
    std::string path;
};

class SerialPttTest : public testing::Test {
  protected:
    void SetUp() override {
        callLog = ::open((directory.path() / "calls").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    void TearDown() override { ::close(callLog); }
    std::string calls() const { return testing_support::readFile(directory.path() / "calls"); }
    std::string lockDirectory() const { return directory.path().string(); }

    testing_support::TestDirectory directory;
    Pty pty;
};

TEST_F(SerialPttTest, APtyHasNoModemLinesAndIsRefusedUnlocked) {
    try {
        line::SerialPtt ptt(pty.path, line::ModemLine::rts, lockDirectory());
        FAIL() << "a pty was taken as a PTT";
    } catch (const pc::UserError& e) {
        EXPECT_NE(std::string(e.what()).find("has no modem lines"), std::string::npos) << e.what();
    }
    // Nothing is left behind: the lock was let go with the port.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "calls"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

TEST_F(SerialPttTest, ClearsBothLinesAtOpenKeysItsOwnAndReleasesAtTheEnd) {
    const struct {
        line::ModemLine line;
        const char* keyed;
    } cases[] = {{line::ModemLine::rts, "set RTS\n"}, {line::ModemLine::dtr, "set DTR\n"}};
    for (const auto& c : cases) {
        ftruncate(callLog, 0);
        lseek(callLog, 0, SEEK_SET);
        {
            line::SerialPtt ptt(pty.path, c.line, lockDirectory(), loggedCalls);
            EXPECT_EQ(calls(), "clear RTS DTR\n");  // at the open, before anything else
            EXPECT_TRUE(std::filesystem::exists(ptt.lockPath()));
            ASSERT_TRUE(ptt.set(true));
            safety::releaseAll();  // every ending of a run
            EXPECT_EQ(calls(), std::string("clear RTS DTR\n") + c.keyed + "clear" +
                                   std::string(c.keyed).substr(3));
        }
        EXPECT_EQ(std::filesystem::directory_iterator(directory.path())->path().filename(),
                  "calls");
    }
}

TEST_F(SerialPttTest, APortInUseIsRefused) {
    line::SerialPtt first(pty.path, line::ModemLine::rts, lockDirectory(), loggedCalls);
    const std::string holder = "process " + std::to_string(getpid());
    // Another program: a child process of its own.
    EXPECT_EXIT(
        {
            try {
                line::SerialPtt second(pty.path, line::ModemLine::dtr, lockDirectory(),
                                       loggedCalls);
            } catch (const pc::UserError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3), holder);
    // The exclusive open keeps out a program that takes no lock (root aside).
    if (geteuid() != 0) {
        EXPECT_LT(::open(pty.path.c_str(), O_RDWR | O_NOCTTY), 0);
        EXPECT_EQ(errno, EBUSY);
    }
}

TEST_F(SerialPttTest, ACrashReleasesTheKeyedLine) {
    EXPECT_EXIT(
        {
            line::SerialPtt ptt(pty.path, line::ModemLine::rts, lockDirectory(), loggedCalls);
            ptt.set(true);
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(calls(), "clear RTS DTR\nset RTS\nclear RTS\n");
}

// ---------------------------------------------------------------- CAT through Hamlib

// Waits up to `limit` for the key's status to say `what`.
template <typename Test>
bool statusBecomes(line::CatPtt& ptt, Test what, std::chrono::milliseconds limit) {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < limit;) {
        if (what(ptt.status())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether the rig comes to confirm the PTT `keyed` within a few seconds, as the worker asks it.
bool confirmedAs(line::CatPtt& ptt, bool keyed) {
    return statusBecomes(
        ptt, [keyed](const auto& s) { return s.confirmed == keyed; }, std::chrono::seconds(3));
}

TEST(CatPtt, TheDummyRigIsKeyedAndReleased) {
    line::CatPtt ptt(1, "", std::nullopt);
    EXPECT_TRUE(confirmedAs(ptt, false));
    ASSERT_TRUE(ptt.set(true));
    EXPECT_TRUE(confirmedAs(ptt, true));
    safety::releaseAll();
    EXPECT_TRUE(confirmedAs(ptt, false));
}

TEST(CatPtt, AnUnknownModelOrAnAbsentRigIsAUserError) {
    EXPECT_THROW(line::CatPtt(999999, "", std::nullopt), pc::UserError);
    testing_support::Rigctld gone;  // a free port, and nobody there once it has stopped
    const std::string address = gone.address();
    gone.stop();
    EXPECT_THROW(line::CatPtt(line::CatPtt::networkRigModel, address, std::nullopt), pc::UserError);
}

#define REQUIRE_RIGCTLD()                                                                      \
    if (!testing_support::rigctldInstalled())                                                  \
    GTEST_SKIP() << "rigctld is not installed (Debian package libhamlib-utils): the tests of " \
                    "the network rig are skipped"

TEST(CatPtt, TheNetworkRigIsKeyedThroughRigctldAndReleasedAtEveryEnding) {
    REQUIRE_RIGCTLD();
    for (const bool vfoMode : {false, true}) {
        SCOPED_TRACE(vfoMode ? "rigctld -o" : "rigctld");
        testing_support::Rigctld rigctld(vfoMode);
        ASSERT_TRUE(rigctld.running());
        rigctld.ask(vfoMode ? "T currVFO 1\n" : "T 1\n");  // left keyed: opening releases it
        {
            line::CatPtt ptt(line::CatPtt::networkRigModel, rigctld.address(), std::nullopt);
            EXPECT_EQ(rigctld.ptt(), "0");
            ASSERT_TRUE(ptt.set(true));
            EXPECT_TRUE(confirmedAs(ptt, true));
            EXPECT_EQ(rigctld.ptt(), "1");
            safety::releaseAll();
            EXPECT_TRUE(confirmedAs(ptt, false));
            EXPECT_EQ(rigctld.ptt(), "0");
        }
        // The crash release, written to the link's socket from the signal handler.
        EXPECT_EXIT(
            {
                line::CatPtt ptt(line::CatPtt::networkRigModel, rigctld.address(), std::nullopt);
                ptt.set(true);
                confirmedAs(ptt, true);
                raise(SIGSEGV);
            },
            testing::KilledBySignal(SIGSEGV), "");
        EXPECT_EQ(rigctld.ptt(), "0");
    }
}

TEST(CatPtt, ALinkLostWhileKeyedIsFoundAtOnceOpenedAgainAndKeysForRealOnceBack) {
    REQUIRE_RIGCTLD();
    using namespace std::chrono_literals;
    auto rigctld = std::make_unique<testing_support::Rigctld>(true);
    ASSERT_TRUE(rigctld->running());
    const int port = rigctld->port();
    line::CatPtt ptt(line::CatPtt::networkRigModel, rigctld->address(), std::nullopt);
    ASSERT_TRUE(ptt.set(true));
    ASSERT_TRUE(confirmedAs(ptt, true));
    rigctld->stop();  // killed mid-over
    EXPECT_TRUE(statusBecomes(
        ptt, [](const auto& s) { return s.lost; }, 1000ms))
        << "not found within a second";
    EXPECT_FALSE(ptt.failure().empty());
    EXPECT_FALSE(ptt.reopen());
    EXPECT_FALSE(ptt.set(true)) << "keyed with the link down";
    rigctld = std::make_unique<testing_support::Rigctld>(true, true, port);  // restarted
    ASSERT_TRUE(rigctld->running());
    EXPECT_TRUE(statusBecomes(
        ptt, [](const auto& s) { return !s.lost; }, 3000ms));
    EXPECT_TRUE(ptt.reopen());
    ASSERT_TRUE(ptt.set(true));
    EXPECT_TRUE(confirmedAs(ptt, true));
    EXPECT_EQ(rigctld->ptt(), "1") << "said keyed, the rig is not";
    ptt.set(false);
    EXPECT_TRUE(confirmedAs(ptt, false));
}

TEST(CatPtt, AStoppedRigctldNeverHoldsUpTheCallerAndIsSlowThenLost) {
    REQUIRE_RIGCTLD();
    using namespace std::chrono_literals;
    testing_support::Rigctld rigctld;
    ASSERT_TRUE(rigctld.running());
    line::CatPtt ptt(line::CatPtt::networkRigModel, rigctld.address(), std::nullopt);
    kill(rigctld.pid(), SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ptt.set(true));
    EXPECT_EQ(ptt.status().confirmed, false) << "confirmed by a rig that cannot answer";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_TRUE(statusBecomes(
        ptt, [](const auto& s) { return s.slow; }, 1000ms));
    EXPECT_TRUE(statusBecomes(
        ptt, [](const auto& s) { return s.lost; }, 2000ms));
    kill(rigctld.pid(), SIGCONT);
}

}  // namespace
