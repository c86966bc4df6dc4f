// The keying guardian, started by a child that plays the program: it releases what the child
// registered when the child is killed (SIGKILL: nothing of the child's own can run) and when
// the child, keyed, stops beating; it leaves alone a rig it did not key. Through rigctld in
// both of its modes, on a serial line (a pseudo-terminal, whose master sees the port's output
// flushed as the release begins), and on a rig that Hamlib speaks to on its own port (a
// Kenwood TS-2000 played on a pseudo-terminal).
#include "safety/guardian.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "safety/keying_registry.h"
#include "safety/rigctld_client.h"
#include "support/kenwood_rig.h"
#include "support/rigctld.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#define REQUIRE_RIGCTLD()                                                                        \
    if (!testing_support::rigctldInstalled())                                                    \
    GTEST_SKIP() << "rigctld is not installed (Debian package libhamlib-utils): the guardian's " \
                    "tests through rigctld are skipped"

void noRelease(const void*) noexcept {}

// A child that starts a guardian (with `stallMs`), registers one transmitter as `release`
// says, keys it if `keyed`, tells the test it is ready and then does `then`.
pid_t program(int stallMs, const safety::GuardianRelease& release, bool keyed,
              const std::function<void()>& then) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (!safety::startGuardian(stallMs)) _exit(2);
        safety::KeyingRegistration registration(
            noRelease, nullptr, [] {}, release);
        if (keyed) registration.setKeyed(true);
        [[maybe_unused]] const auto told = ::write(ready[1], "R", 1);
        then();
        _exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    [[maybe_unused]] const auto heard = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    return pid;
}

void beatForever() {
    for (;;) {
        safety::heartbeat();
        std::this_thread::sleep_for(20ms);
    }
}

void killAndWait(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// How long the rig took to report `state`, up to `limit`; nothing if it did not.
std::optional<std::chrono::milliseconds> timeUntil(const testing_support::Rigctld& rig,
                                                   const std::string& state,
                                                   std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        if (rig.ptt() == state)
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

TEST(Guardian, ReleasesARigctldWhenTheProgramIsKilledInEitherMode) {
    REQUIRE_RIGCTLD();
    for (const bool vfoMode : {false, true}) {
        SCOPED_TRACE(vfoMode ? "rigctld -o" : "rigctld");
        testing_support::Rigctld rig(vfoMode);
        ASSERT_TRUE(rig.running());
        const pid_t pid =
            program(60'000, safety::GuardianRelease::rigctld(rig.address()), true, [&] {
                safety::RigctldClient own(rig.address(), 1000);
                if (!own.setPtt(true)) _exit(3);
                beatForever();
            });
        ASSERT_TRUE(timeUntil(rig, "1", 3000ms)) << "the program did not key";
        killAndWait(pid);
        EXPECT_TRUE(timeUntil(rig, "0", 2000ms)) << "still keyed after SIGKILL";
    }
}

TEST(Guardian, ReleasesAKeyedRigWhenTheProgramStopsBeatingAndNotBefore) {
    REQUIRE_RIGCTLD();
    testing_support::Rigctld rig(true);
    ASSERT_TRUE(rig.running());
    const pid_t pid = program(400, safety::GuardianRelease::rigctld(rig.address()), true, [&] {
        safety::RigctldClient own(rig.address(), 1000);
        if (!own.setPtt(true)) _exit(3);
        const auto start = Clock::now();
        while (Clock::now() - start < 1s) {  // beating: kept keyed
            safety::heartbeat();
            std::this_thread::sleep_for(20ms);
        }
        for (;;)
            pause();  // held up, alive
    });
    ASSERT_TRUE(timeUntil(rig, "1", 3000ms));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(rig.ptt(), "1") << "released while the program was beating";
    const auto released = timeUntil(rig, "0", 3000ms);
    EXPECT_TRUE(released) << "still keyed while the program does not answer";
    killAndWait(pid);
}

TEST(Guardian, LeavesAloneARigThisProgramDidNotKey) {
    REQUIRE_RIGCTLD();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    const pid_t pid =
        program(60'000, safety::GuardianRelease::rigctld(rig.address()), false, beatForever);
    rig.ask("T 1\n");  // another program sends through the same rigctld
    killAndWait(pid);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.ptt(), "1");
}

TEST(Guardian, LetsGoOfASerialPortWhenTheProgramIsKilled) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int on = 1;
    ASSERT_EQ(ioctl(master, TIOCPKT, &on), 0);  // the slave's flushes reach the master
    const pid_t pid =
        program(60'000, safety::GuardianRelease::serialPort(slave, nullptr), true, beatForever);
    ::close(slave);  // the program and its guardian hold it now
    killAndWait(pid);
    bool flushed = false;
    for (const auto start = Clock::now(); !flushed && Clock::now() - start < 2s;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
        unsigned char packet[64];
        const ssize_t n = read(master, packet, sizeof packet);
        if (n <= 0) break;
        flushed = packet[0] & TIOCPKT_FLUSHWRITE;
    }
    EXPECT_TRUE(flushed) << "the port was not released";
    ::close(master);
}

// A program whose transmitter is `rig`, on the rig's own port: the port open while it runs,
// as its own Hamlib holds it, and then `then`.
pid_t rigProgram(int stallMs, testing_support::KenwoodRig& rig, bool keyed,
                 const std::function<void()>& then) {
    const std::string device = rig.device();
    return program(
        stallMs, safety::GuardianRelease::hamlibRig(testing_support::KenwoodRig::model, device, 0),
        keyed, [&] {
            [[maybe_unused]] const int port = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            then();
        });
}

TEST(Guardian, ReleasesARigOnItsOwnPortWhenTheProgramIsKilled) {
    testing_support::KenwoodRig rig;
    const pid_t pid = rigProgram(60'000, rig, true, beatForever);
    killAndWait(pid);
    const auto released = rig.timeUntil("RX;", 5000ms);
    EXPECT_TRUE(released) << "the rig was not told to release; it was told "
                          << rig.commands().size();
    if (released)
        std::printf("released %lld ms after SIGKILL\n", static_cast<long long>(released->count()));
}

TEST(Guardian, ReleasesARigOnItsOwnPortBesideAProgramHeldUpWhileKeyed) {
    testing_support::KenwoodRig rig;
    const pid_t pid = rigProgram(400, rig, true, [] {
        const auto start = Clock::now();
        while (Clock::now() - start < 1s) {  // beating: kept keyed
            safety::heartbeat();
            std::this_thread::sleep_for(20ms);
        }
        for (;;)
            pause();  // held up, alive, the port still open
    });
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(rig.commands().empty()) << "the rig was spoken to while the program was beating";
    EXPECT_TRUE(rig.timeUntil("RX;", 5000ms)) << "still keyed while the program does not answer";
    killAndWait(pid);
}

TEST(Guardian, LeavesARigOnItsOwnPortAloneWhenTheProgramDidNotKeyIt) {
    testing_support::KenwoodRig rig;
    const pid_t pid = rigProgram(60'000, rig, false, beatForever);
    killAndWait(pid);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(rig.commands().empty());
}

TEST(RigctldClient, AStoppedRigctldCostsItsTimeoutNotAHang) {
    REQUIRE_RIGCTLD();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    safety::RigctldClient client(rig.address(), 300);
    ASSERT_EQ(client.connect(), "");
    EXPECT_EQ(client.vfoMode(), false);
    ASSERT_TRUE(client.setPtt(true));
    EXPECT_EQ(client.ptt(), true);
    kill(rig.pid(), SIGSTOP);
    const auto start = Clock::now();
    EXPECT_FALSE(client.setPtt(false));
    EXPECT_NE(client.error().find("does not answer"), std::string::npos) << client.error();
    EXPECT_FALSE(client.connect().empty());
    EXPECT_LT(Clock::now() - start, 1500ms);
    client.releaseWithoutAnswer();  // read once it goes on
    kill(rig.pid(), SIGCONT);
    EXPECT_TRUE(timeUntil(rig, "0", 2000ms));
}

}  // namespace
