// COM1 bound to a serial device, on pseudo-terminal pairs made here: the machine's UART driven
// directly on virtual time, and the real binary on the host's clock. A pseudo-terminal carries
// data only, so what needs a real port's modem lines or error marks is tested below the device
// (termios, PARMRK parsing, the drain clock), by the UART's wait for the line, or on a pty taken
// for a port (line_serial_port_test.cpp).
#include "line/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/device_reports.h"
#include "line/serial_device_transmitter.h"
#include "line/termios_settings.h"
#include "pc/machine.h"
#include "pc/uart_registers.h"
#include "support/com1_program.h"
#include "support/pseudo_terminal.h"
#include "support/scenario_run.h"
#include "support/test_directory.h"

namespace {

namespace fs = std::filesystem;
using pc::Ticks;
using pc::ticksPerSecond;
using Bytes = testing_support::Bytes;
using testing_support::PseudoTerminal;
using Texts = std::vector<std::string>;

// Characters that come together reach the UART this far apart: 6.5 bits, to the middle of the
// first stop bit, where the 8250's receiver has the character.
constexpr Ticks spacing45 = ticksPerSecond * 13 / 90;

// ---------------------------------------------------------------- the UART's wait for the line

// A line whose transmitter is busy until a given time.
class SlowLine : public pc::SerialLine {
  public:
    Ticks busyUntil = 0;
    std::vector<Ticks> asked;
    std::vector<Ticks> started;
    bool transmitterIdle(Ticks now) override {
        asked.push_back(now);
        return now >= busyUntil;
    }
    void transmitStarted(Ticks now, std::uint8_t, const pc::LineSettings&) override {
        started.push_back(now);
    }
};

TEST(UartWithARealTransmitter, ShiftRegisterWaitsWhileTheLineIsStillSending) {
    pc::Uart uart{[](bool) {}};
    SlowLine line;
    uart.attach(&line);
    uart.write(0, 3, 0x80);
    uart.write(0, 0, 12);  // 9600 baud
    uart.write(0, 3, 0x03);
    const Ticks frame = uart.settings().frameTicks();
    line.busyUntil = frame + 2 * pc::Uart::linePollTicks + 5;

    uart.write(0, 0, 'A');
    uart.write(0, 0, 'B');  // waits in the holding register
    for (Ticks t = uart.nextEventTime(); t < line.busyUntil; t = uart.nextEventTime()) {
        uart.runEvent(t);
        EXPECT_EQ(uart.read(t, 5) & 0x60, 0) << "THRE and TEMT clear while the line sends";
    }
    EXPECT_EQ(line.asked, (std::vector<Ticks>{frame, frame + pc::Uart::linePollTicks,
                                              frame + 2 * pc::Uart::linePollTicks}));
    const Ticks idleAt = frame + 3 * pc::Uart::linePollTicks;
    EXPECT_EQ(uart.nextEventTime(), idleAt);
    uart.runEvent(idleAt);
    EXPECT_EQ(line.started, (std::vector<Ticks>{0, idleAt})) << "B goes once the line is free";
    EXPECT_EQ(uart.read(idleAt, 5) & 0x60, 0x20);
    uart.runEvent(idleAt + frame);
    EXPECT_EQ(uart.read(idleAt + frame, 5) & 0x60, 0x60);
}

TEST(UartWithARealTransmitter, LoopBackDoesNotAskTheLine) {
    pc::Uart uart{[](bool) {}};
    SlowLine line;
    line.busyUntil = pc::never;
    uart.attach(&line);
    uart.write(0, 4, 0x10);
    uart.write(0, 0, 'A');
    uart.runEvent(uart.nextEventTime());
    EXPECT_TRUE(line.asked.empty());
    EXPECT_EQ(uart.read(0, 5) & 0x61, 0x61);
}

// ---------------------------------------------------------------- the drain clock

TEST(QueueDrainClock, FrameCountsFromWhenTheCharacterLeftTheQueue) {
    constexpr Ticks frame = 1000;
    const struct {
        const char* what;
        std::vector<std::pair<Ticks, int>> looks;  // (time, characters queued)
        std::vector<bool> idle;
    } cases[] = {
        {"queue empty at the first look: a frame from the write",
         {{999, 0}, {1000, 0}},
         {false, true}},
        {"held in the queue: a frame from the look that found it empty",
         {{1000, 1}, {1500, 0}, {2499, 0}, {2500, 0}},
         {false, false, false, true}},
        {"late first look", {{5000, 0}}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line::QueueDrainClock clock;
        clock.written(0, frame);
        std::vector<bool> idle;
        for (const auto& [at, queued] : c.looks)
            idle.push_back(clock.idle(at, queued));
        EXPECT_EQ(idle, c.idle);
    }
    line::QueueDrainClock clock;
    clock.written(0, frame);
    EXPECT_FALSE(clock.overdue(2 * frame + ticksPerSecond - 1));
    EXPECT_TRUE(clock.overdue(2 * frame + ticksPerSecond)) << "a stalled adapter is let go";
}

// ---------------------------------------------------------------- pseudo-terminals

// The slave as a program finds it after the run: its settings as they were before it, and
// not in exclusive mode (an open that root is let into shows the mode; others get EBUSY).
void expectLeftAsFound(const PseudoTerminal& pty, const termios2& before) {
    const termios2 after = pty.slaveSettings();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_ospeed, before.c_ospeed);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    const int other = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0) << std::strerror(errno);
    int exclusive = -1;
    EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the exclusive mode cleared";
    ::close(other);
}

// What the device reports, one line each.
class ReportRecorder : public line::DeviceReport {
  public:
    Texts lines;
    void opened(Ticks, const std::string&, bool dataOnly) override {
        lines.push_back(dataOnly ? "open data only" : "open");
    }
    void frameApplied(Ticks, const std::string& frame, const Texts&) override {
        lines.push_back("frame " + frame);
    }
    void warning(Ticks, const std::string&) override { lines.push_back("warning"); }
    void lost(Ticks, const std::string& reason) override { lines.push_back("lost " + reason); }
    void released(Ticks, const std::string& text) override { lines.push_back("released " + text); }
    void overrun(Ticks at, long lost, const std::string&) override {
        lines.push_back("overrun " + std::to_string(lost));
        overrunAt.push_back(at);
    }
    void received(Ticks at, std::uint8_t character, std::uint8_t errors) override {
        char text[32];
        std::snprintf(text, sizeof text, "rx %02X %02X", character, errors);
        lines.push_back(text);
        receivedAt.push_back(at);
    }
    Texts take() { return std::exchange(lines, {}); }
    std::vector<Ticks> receivedAt;
    std::vector<Ticks> overrunAt;
};

// A directory of the test's own: lock files, and `line`, a link to the pseudo-terminal in use,
// so that the device can vanish and come back under the same name.
class DeviceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(pty_->slave().empty());
        linkTo(*pty_);
    }

    void linkTo(const PseudoTerminal& pty) const {
        fs::remove(linkPath());
        fs::create_symlink(pty.slave(), linkPath());
    }
    std::string linkPath() const { return (directory_ / "line").string(); }
    std::string directory() const { return directory_.string(); }
    std::vector<std::string> lockFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.path().filename().string().starts_with("LCK..")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    std::unique_ptr<PseudoTerminal> pty_ = std::make_unique<PseudoTerminal>();
    testing_support::TestDirectory testDirectory_;
    const fs::path& directory_ = testDirectory_.path();
};

using namespace testing_support;  // COM1's ports, spinFor, programMurray45
constexpr std::uint8_t bothEmpty = pc::lsr::holdingEmpty | pc::lsr::transmitterEmpty;

// Runs `program` on a machine whose COM1 is the device at the link, on virtual time.
void runOnDevice(const std::string& path, const std::string& lockDirectory, ReportRecorder& reports,
                 const std::function<void(pc::Machine&)>& program) {
    pc::Machine machine;
    line::SerialDevice device(path, lockDirectory, {&reports});
    device.attachTo(machine);
    EXPECT_EQ(machine.run(program), pc::Machine::RunEnd::programEnded);
}

TEST_F(DeviceTest, ProgramsLineReachesTheDeviceBothWays) {
    const termios2 before = pty_->slaveSettings();
    ReportRecorder reports;
    runOnDevice(linkPath(), directory(), reports, [&](pc::Machine& m) {
        EXPECT_EQ(reports.take(), (Texts{"open data only", "warning", "frame 9600 8N1"}));
        EXPECT_EQ(lockFiles(), Texts{line::lockFileName(pty_->slave())});
        // Opened for this program alone: another open is refused, except to root, who is let
        // in but sees the exclusive mode.
        const int other = ::open(pty_->slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (other < 0) {
            EXPECT_EQ(errno, EBUSY);
        } else {
            int exclusive = 0;
            EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
            EXPECT_EQ(exclusive, 1);
            ::close(other);
        }
        programMurray45(m);
        EXPECT_EQ(reports.take(), Texts{"frame 45 8N2"}) << "a pty keeps CSTOPB, forces CS8";
        const termios2 settings = pty_->slaveSettings();
        EXPECT_EQ(settings.c_ospeed, 45u);
        EXPECT_EQ(settings.c_cflag & (CBAUD | CSTOPB), static_cast<tcflag_t>(BOTHER | CSTOPB));
        EXPECT_EQ(settings.c_iflag, static_cast<tcflag_t>(INPCK | PARMRK));

        m.out(thr, 0x1F);
        m.out(thr, 0x14);
        EXPECT_EQ(pty_->received(), Bytes{0x1F}) << "the second waits in the holding register";
        spinFor(m, frame45 + frame45 / 2);
        EXPECT_EQ(pty_->received(), Bytes{0x14});
        spinFor(m, frame45 / 2);
        EXPECT_EQ(m.in(lsr)&bothEmpty, bothEmpty);

        // Read together, the characters reach the UART one after the other; FFh comes through
        // the kernel's doubling as one character, cut to the frame's 5 bits.
        pty_->send({0x41, 0xFF, 0x08});
        const Ticks sentAt = m.now();
        std::vector<std::uint8_t> seen;
        while (m.now() < sentAt + 4 * frame45) {
            const std::uint8_t status = m.in(lsr);
            EXPECT_EQ(status & pc::lsr::errors, 0) << "no overrun, no error";
            if (status & pc::lsr::dataReady) seen.push_back(m.in(thr));
        }
        EXPECT_EQ(seen, (Bytes{0x01, 0x1F, 0x08}));
        ASSERT_EQ(reports.receivedAt.size(), 3u);
        EXPECT_LE(reports.receivedAt[0], sentAt + line::SerialDevice::pollTicks);
        EXPECT_EQ(reports.receivedAt[1] - reports.receivedAt[0], spacing45);
        EXPECT_EQ(reports.receivedAt[2] - reports.receivedAt[1], spacing45);
    });
    EXPECT_EQ(lockFiles(), Texts{}) << "unlocked at the end";
    expectLeftAsFound(*pty_, before);
}

// Bytes 0, 1, 2, ... as 5-bit characters, `count` of them from `first`.
Bytes countingBytes(int first, int count) {
    Bytes bytes;
    for (int i = first; i < first + count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i & 0x1F));
    return bytes;
}

// Sends `bytes` and gives the kernel time to hand them on, so that one look reads them all.
void sendAtOnce(const PseudoTerminal& pty, const Bytes& bytes,
                std::chrono::microseconds handOn = std::chrono::milliseconds(50)) {
    pty.send(bytes);
    std::this_thread::sleep_for(handOn);
}

// What the program reads: each character with the LSR's error bits before it.
using Seen = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

Seen clean(const Bytes& bytes) {
    Seen seen;
    for (const auto b : bytes)
        seen.emplace_back(b, 0);
    return seen;
}

// What the program reads for `time`.
Seen readUart(pc::Machine& m, Ticks time) {
    Seen seen;
    for (const Ticks end = m.now() + time; m.now() < end;) {
        const std::uint8_t status = m.in(lsr);
        if (status & pc::lsr::dataReady) seen.emplace_back(m.in(thr), status & pc::lsr::errors);
    }
    return seen;
}

TEST_F(DeviceTest, InputFasterThanTheLineIsLostAsOverrunsAndWaitsNoLonger) {
    constexpr int limit = line::SerialDevice::inputLimit;
    ReportRecorder reports;
    runOnDevice(linkPath(), directory(), reports, [&](pc::Machine& m) {
        programMurray45(m);
        reports.take();

        // As much as may wait: all of it, one after the other.
        sendAtOnce(*pty_, countingBytes(0, limit));
        EXPECT_EQ(readUart(m, (limit + 1) * spacing45), clean(countingBytes(0, limit)));
        EXPECT_EQ(reports.receivedAt.back() - reports.receivedAt.front(), (limit - 1) * spacing45);
        EXPECT_EQ(reports.overrunAt.size(), 0u);

        // A flood, and another when the first character has gone: what does not fit overwrites
        // the last character waiting, and none waits longer than the queue is deep. The loss is
        // said at once, then a second after.
        reports.receivedAt.clear();
        sendAtOnce(*pty_, countingBytes(0, 100));
        const Ticks readAt = m.now() + line::SerialDevice::pollTicks;
        Seen seen = readUart(m, 2 * line::SerialDevice::pollTicks);
        sendAtOnce(*pty_, countingBytes(0, 40));
        const Seen rest = readUart(m, (limit + 1) * spacing45);
        seen.insert(seen.end(), rest.begin(), rest.end());
        Seen expected = clean(countingBytes(0, limit - 1));
        expected.emplace_back(99 & 0x1F, pc::lsr::overrun);
        expected.emplace_back(39 & 0x1F, pc::lsr::overrun);
        EXPECT_EQ(seen, expected);
        ASSERT_EQ(reports.receivedAt.size(), static_cast<std::size_t>(limit + 1));
        EXPECT_LE(reports.receivedAt.back(), readAt + limit * spacing45);
        ASSERT_EQ(reports.overrunAt.size(), 2u);
        EXPECT_LE(reports.overrunAt[0], readAt);
        EXPECT_EQ(reports.overrunAt[1] - reports.overrunAt[0], ticksPerSecond);

        // Said at once after a quiet second; what is lost after that is said at the close.
        sendAtOnce(*pty_, countingBytes(0, 30));
        readUart(m, 2 * line::SerialDevice::pollTicks);
        EXPECT_EQ(reports.overrunAt.size(), 3u);
        sendAtOnce(*pty_, countingBytes(0, 20));
        readUart(m, 2 * line::SerialDevice::pollTicks);
    });
    Texts overruns;
    long delivered = 0;
    for (const auto& text : reports.lines) {
        if (text.starts_with("overrun")) overruns.push_back(text);
        if (text.starts_with("rx")) ++delivered;
    }
    ASSERT_EQ(overruns.size(), 4u) << "the last at the close";
    EXPECT_EQ(overruns[0], "overrun 84");
    EXPECT_EQ(overruns[1], "overrun 123");
    EXPECT_EQ(overruns[3], "overrun " + std::to_string(100 + 40 + 30 + 20 - delivered));
}

// Senders use fewer stop bits than the UART's 1.5 and a rate a little above 45 baud: a long
// run of characters sent back to back at 45.45 baud with one stop bit is carried in full.
TEST_F(DeviceTest, SenderFasterThanTheUartsFrameIsCarriedInFull) {
    constexpr int count = 300;
    constexpr Ticks sendersFrame = ticksPerSecond * 7 * 100 / 4545;
    ReportRecorder reports;
    runOnDevice(linkPath(), directory(), reports, [&](pc::Machine& m) {
        programMurray45(m);
        reports.take();
        Seen seen;
        for (int i = 0; i < count; ++i) {
            sendAtOnce(*pty_, countingBytes(i, 1), std::chrono::microseconds(500));
            const Seen more = readUart(m, sendersFrame);
            seen.insert(seen.end(), more.begin(), more.end());
        }
        const Seen rest = readUart(m, ticksPerSecond);
        seen.insert(seen.end(), rest.begin(), rest.end());
        EXPECT_EQ(seen, clean(countingBytes(0, count)));
        EXPECT_EQ(reports.overrunAt.size(), 0u);
    });
}

TEST_F(DeviceTest, VanishedDeviceLeavesCom1WithoutModemLinesUntilItComesBack) {
    ReportRecorder reports;
    runOnDevice(linkPath(), directory(), reports, [&](pc::Machine& m) {
        programMurray45(m);
        m.out(mcr, pc::mcr::dtr);
        m.in(msr);
        reports.take();
        EXPECT_EQ(m.in(msr), pc::msr::dsr) << "a pty shows DSR on";

        pty_->close();  // the far end goes, as an unplugged adapter does
        // and its name with it, which another program's new pseudo-terminal could take
        fs::remove(linkPath());
        spinFor(m, 2 * line::SerialDevice::pollTicks);
        EXPECT_EQ(reports.take(), Texts{"lost hung up"});
        EXPECT_EQ(m.in(msr), pc::msr::deltaDsr) << "DSR, CTS and DCD off; DSR's change noted";
        m.out(thr, 0x1F);  // written into nothing, and timed as ever
        spinFor(m, frame45);
        EXPECT_EQ(m.in(lsr)&bothEmpty, bothEmpty);

        // Nothing there yet at the first retry; then a new one under the same name.
        spinFor(m, line::SerialDevice::reopenTicks);
        EXPECT_EQ(reports.take(), Texts{});
        const PseudoTerminal back;
        linkTo(back);
        spinFor(m, line::SerialDevice::reopenTicks);
        EXPECT_EQ(reports.take(), (Texts{"open data only", "frame 45 8N2"}))
            << "the same settings, the pty's warning not said twice";
        EXPECT_EQ(back.slaveSettings().c_ospeed, 45u);
        EXPECT_EQ(m.in(msr), pc::msr::dsr | pc::msr::deltaDsr);
        EXPECT_EQ(lockFiles(), Texts{line::lockFileName(back.slave())});

        m.out(thr, 0x08);
        back.send({0x14});
        spinFor(m, frame45);
        EXPECT_EQ(back.received(), Bytes{0x08});
        EXPECT_EQ(m.in(thr), 0x14);
    });
    EXPECT_EQ(lockFiles(), Texts{});
}

TEST_F(DeviceTest, ATransmitterReleasedFromOutsideIsSaidAndStaysReleasedUntilKeyedAgain) {
    ReportRecorder reports;
    pc::Machine machine;
    line::SerialDevice device(linkPath(), directory(), {&reports});
    device.attachTo(machine);
    machine.run([&](pc::Machine& m) {
        programMurray45(m);
        device.releasedElsewhere(m.now(), "the log stalled");
        m.out(mcr, pc::mcr::dtr | pc::mcr::rts);
        reports.take();
        EXPECT_EQ(reports.take(), Texts{}) << "nothing said while it was not keyed";

        device.releasedElsewhere(m.now(), "the log stalled");
        EXPECT_EQ(reports.take(),
                  Texts{"released PTT RELEASED: the log stalled; key again to send"});
        EXPECT_FALSE(device.rtsOn());
        device.releasedElsewhere(m.now(), "the log stalled");
        m.out(mcr, pc::mcr::dtr | pc::mcr::rts);  // the program's RTS as it was: not keyed again
        spinFor(m, frame45);
        EXPECT_EQ(reports.take(), Texts{}) << "said once";
        EXPECT_FALSE(device.rtsOn());

        m.out(mcr, pc::mcr::dtr);
        m.out(mcr, pc::mcr::dtr | pc::mcr::rts);  // keyed again
        EXPECT_TRUE(device.rtsOn());
        EXPECT_EQ(reports.take(), Texts{"released "});
        m.out(mcr, pc::mcr::dtr);
    });
}

TEST_F(DeviceTest, DeviceThatCannotBeOpenedIsRefusedWithWhy) {
    ReportRecorder reports;
    const std::string missing = directory() + "/missing";
    EXPECT_THROW(
        {
            try {
                line::SerialDevice device(missing, directory(), {&reports});
            } catch (const pc::UserError& e) {
                EXPECT_EQ(std::string(e.what()), missing + ": No such file or directory");
                throw;
            }
        },
        pc::UserError);
    const std::string plainFile = directory() + "/file";
    std::ofstream(plainFile) << "x";
    EXPECT_THROW(line::SerialDevice(plainFile, directory(), {&reports}), pc::UserError);
    EXPECT_EQ(lockFiles(), Texts{}) << "no lock left by a failed open";
}

// ---------------------------------------------------------------- the real binary

using testing_support::readFile;

// The binary running headless on the device, its standard error and log in the directory.
class BinaryRun {
  public:
    // `terminal`: a terminal the run has as its controlling terminal, in a session of its own.
    BinaryRun(const fs::path& directory, const std::string& scenario, const std::string& device,
              const char* option = nullptr, const char* value = nullptr,
              const std::string& terminal = {})
        : directory_(directory) {
        std::ofstream(directory / "run.scn") << scenario;
        pid_ = fork();
        if (pid_ == 0) {
            if (!terminal.empty()) {
                setsid();
                const int fd = ::open(terminal.c_str(), O_RDWR);  // a session leader's first
                if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
            }
            const int err =
                ::open((directory / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            const std::string script = (directory / "run.scn").string();
            const std::string log = (directory / "run.log").string();
            const std::string locks = directory.string();
            execl(RTTY_BINARY, RTTY_BINARY, "--headless", "--line", device.c_str(), "--script",
                  script.c_str(), "--log", log.c_str(), "--lock-dir", locks.c_str(), option, value,
                  nullptr);
            _exit(127);
        }
    }
    ~BinaryRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits for the end (a failing test is stopped after a generous while); the exit status.
    int wait() {
        for (int i = 0; i < 3000; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the run did not end";
        return -1;
    }
    void signal(int number) const { kill(pid_, number); }
    testing_support::ScenarioRun log() const {
        return {readFile(directory_ / "run.log"), pc::Machine::RunEnd::programEnded};
    }
    std::string errors() const { return readFile(directory_ / "stderr.txt"); }

  private:
    fs::path directory_;
    pid_t pid_ = -1;
};

// Waits until `done` holds, looking every few milliseconds; false after a generous while.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(DeviceTest, BinaryCarriesTheLineBothWays) {
    const termios2 before = pty_->slaveSettings();
    // Murray at 45 baud; "HI" received in the first seconds, "RY" typed and sent after them.
    BinaryRun run(directory_,
                  "0.2 key F1\n"
                  "2.5 key F5\n"
                  "2.6 type RY\n"
                  "3.2 key F10\n"
                  "3.4 dump\n"
                  "3.5 key F10\n"
                  "3.6 key F10\n",
                  linkPath());
    ASSERT_TRUE(waitFor([&] { return pty_->slaveSettings().c_ospeed == 45; }));
    pty_->send({0x1F, 0x14, 0x06});  // LTRS H I
    Bytes sent;
    waitFor([&] {
        const Bytes more = pty_->received();
        sent.insert(sent.end(), more.begin(), more.end());
        return sent.size() >= 2;
    });
    EXPECT_EQ(run.wait(), 0) << run.errors();

    const auto log = run.log();
    EXPECT_EQ(testing_support::sentBytes(log), "0A 15");
    EXPECT_EQ(sent, (Bytes{0x0A, 0x15})) << "what the log says went out";
    const Texts frames = [&] {
        Texts texts;
        for (const auto& e : log.eventsNamed({"line", "device"}))
            texts.push_back(e.substr(e.find(' ') + 1));
        return texts;
    }();
    EXPECT_EQ(frames, (Texts{"device open " + linkPath(), "device frame 9600 8N1",
                             "line 45.00 5N1.5", "device frame 45 8N2"}));
    const Texts received = log.eventsNamed({"rx"});
    ASSERT_EQ(received.size(), 3u);
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_GE(
            testing_support::microsOf(received[i]) - testing_support::microsOf(received[i - 1]),
            144'444)
            << "6.5 bits apart at least";
    }
    EXPECT_EQ(testing_support::trimmed(log.screen(0)[0]), "HI");
    expectLeftAsFound(*pty_, before);
    EXPECT_EQ(run.errors(), "rtty: warning: " + linkPath() +
                                " is a pseudo-terminal: data only (it takes 8 bits without "
                                "parity whatever the frame, and has no break or modem lines; "
                                "DSR is on)\n");
    EXPECT_EQ(lockFiles(), Texts{});
}

// A flood on the line: the log and standard error say how much was lost, and what is given
// comes no later than the queue is deep.
TEST_F(DeviceTest, BinarySaysWhatAFloodLost) {
    BinaryRun run(directory_, "0.2 key F1\n2.9 key F10\n3.1 key F10\n", linkPath());
    ASSERT_TRUE(waitFor([&] { return pty_->slaveSettings().c_ospeed == 45; }));
    pty_->send(countingBytes(0, 200));
    EXPECT_EQ(run.wait(), 0) << run.errors();

    const auto log = run.log();
    const Texts received = log.eventsNamed({"rx"});
    ASSERT_FALSE(received.empty());
    EXPECT_LE(
        testing_support::microsOf(received.back()) - testing_support::microsOf(received.front()),
        line::SerialDevice::inputLimit * 144'445);
    const std::string lost = std::to_string(200 - received.size());
    const std::string warning = linkPath() +
                                " gives characters faster than the line carries them: " + lost +
                                " lost (overrun)";
    const Texts warnings = log.eventsNamed({"warning"});
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().substr(warnings.back().find(' ') + 1), "warning " + warning);
    EXPECT_TRUE(received.back().ends_with(" overrun")) << received.back();
    EXPECT_TRUE(run.errors().ends_with("rtty: warning: " + warning + "\n")) << run.errors();
}

TEST(DevicePanel, ShowsTheCharactersLostBesideTheDevicesNote) {
    host::LinePanel panel;
    app::DevicePanel device(panel);
    device.opened(0, "/dev/pts/9", true);
    device.overrun(0, 84, "");
    EXPECT_EQ(panel.modeText(), "- (pty: data only, 84 overrun)");
    device.opened(0, "/dev/ttyS0", false);
    device.frameApplied(0, "45 5N2", {});
    EXPECT_EQ(panel.modeText(), "- (84 overrun)") << "the count kept across an open";
}

TEST(DevicePanel, ShowsAReleaseFromOutsideFirstUntilKeyedAgain) {
    host::LinePanel panel;
    app::DevicePanel device(panel);
    device.opened(0, "/dev/ttyS0", false);
    device.frameApplied(0, "45 5N2", {"8N2 asked"});
    device.released(0, "PTT RELEASED: the program was held up while keyed; key again to send");
    EXPECT_EQ(panel.modeText(),
              "- (PTT RELEASED: the program was held up while keyed; key again to send, device 8N2 "
              "asked)");
    device.released(0, "");
    EXPECT_EQ(panel.modeText(), "- (device 8N2 asked)");
}

TEST_F(DeviceTest, BinaryRefusesAPortLockedByAnotherProcess) {
    const pid_t holder = fork();
    if (holder == 0) {
        execlp("sleep", "sleep", "30", nullptr);
        _exit(127);
    }
    ASSERT_TRUE(waitFor(
        [&] { return readFile("/proc/" + std::to_string(holder) + "/comm") == "sleep\n"; }));
    const std::string lockFile = directory() + "/" + line::lockFileName(pty_->slave());
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(holder));
    std::ofstream(lockFile) << content;
    const speed_t before = pty_->slaveSettings().c_ospeed;

    BinaryRun run(directory_, "0.1 key F10\n", linkPath());
    EXPECT_EQ(run.wait(), 2);
    EXPECT_EQ(run.errors(), "rtty: " + pty_->slave() + " is in use by process " +
                                std::to_string(holder) + " (sleep) (lock file " + lockFile + ")\n");
    EXPECT_EQ(pty_->slaveSettings().c_ospeed, before) << "the port was not even opened";
    EXPECT_EQ(readFile(lockFile), content);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// A scenario that keys the transmitter and sends for some seconds.
constexpr const char* transmitting =
    "0.1 key F1\n0.3 key F5\n0.4 type RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\n";

TEST_F(DeviceTest, BinaryStoppedBySignalReleasesTheTransmitterAndTheLock) {
    const termios2 before = pty_->slaveSettings();
    BinaryRun run(directory_, transmitting, linkPath());
    ASSERT_TRUE(waitFor([&] { return !pty_->received().empty(); })) << run.errors();
    EXPECT_EQ(lockFiles(), Texts{line::lockFileName(pty_->slave())});
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
    const Texts lines = run.log().eventsNamed({"rts", "dtr", "break"});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().substr(lines.back().find(' ') + 1), "dtr off");
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].find(' ') + 1), "rts off");
    EXPECT_EQ(lockFiles(), Texts{});
    expectLeftAsFound(*pty_, before);
}

TEST_F(DeviceTest, BinaryPressesTheKeyOfModeAtTheFirstMenu) {
    BinaryRun run(directory_, "1 dump\n1.2 key F10\n1.4 key F10\n", linkPath(), "--mode", "45");
    EXPECT_EQ(run.wait(), 0) << run.errors();
    const Texts frames = run.log().eventsNamed({"line", "device"});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[2].ends_with(" line 45.00 5N1.5")) << frames[2];
    EXPECT_TRUE(frames[3].ends_with(" device frame 45 8N2")) << frames[3];
}

// A crash lets go of the line before the program dies of it; at SIGKILL, which nothing in the
// program can see, its keying guardian does. Of the release a pseudo-terminal shows only its
// first step, the output flushed (the master sees it in packet mode), and the settings given
// back; RTS, the break and DTR follow it in the same release, where a real port has them.
TEST_F(DeviceTest, BinaryHeldUpWhileKeyedIsReleasedByTheGuardianAndSaysSo) {
    BinaryRun run(directory_, transmitting, linkPath());
    ASSERT_TRUE(waitFor([&] { return !pty_->received().empty(); })) << run.errors();
    run.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the guardian's 2 s and more
    run.signal(SIGCONT);
    EXPECT_TRUE(waitFor([&] {
        return run.errors().find(
                   "rtty: PTT RELEASED: the program was held up while keyed; key "
                   "again to send") != std::string::npos;
    })) << run.errors();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
}

TEST_F(DeviceTest, BinaryThatCrashesOrIsKilledReleasesTheLine) {
    const termios2 before = pty_->slaveSettings();
    for (const int signal : {SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        BinaryRun run(directory_, transmitting, linkPath());
        ASSERT_TRUE(waitFor([&] { return !pty_->received().empty(); })) << run.errors();
        int packetMode = 1;
        ASSERT_EQ(ioctl(pty_->master(), TIOCPKT, &packetMode), 0);
        run.signal(signal);
        EXPECT_EQ(run.wait(), 128 + signal);
        // Packets of data the run sent may come before the one that tells of the flush.
        bool flushed = false;
        for (int i = 0; i < 200 && !flushed; ++i) {
            pollfd ready{pty_->master(), POLLIN | POLLPRI, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            std::uint8_t packet[256];
            const ssize_t n = read(pty_->master(), packet, sizeof packet);
            flushed = n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHWRITE);
        }
        EXPECT_TRUE(flushed) << "the line was not released";
        packetMode = 0;
        ioctl(pty_->master(), TIOCPKT, &packetMode);
        // The guardian gives the settings back once it sees the end: a moment after it.
        EXPECT_TRUE(waitFor([&] { return pty_->slaveSettings().c_cflag == before.c_cflag; }));
        expectLeftAsFound(*pty_, before);
        pty_->received();  // what it sent is not the next run's
    }
}

TEST_F(DeviceTest, BinaryRefusesTheTerminalItRunsIn) {
    const termios2 before = pty_->slaveSettings();
    for (const std::string& device : {std::string("/dev/tty"), pty_->slave(), linkPath()}) {
        SCOPED_TRACE(device);
        BinaryRun run(directory_, "0.1 key F10\n", device, nullptr, nullptr, pty_->slave());
        EXPECT_EQ(run.wait(), 2);
        EXPECT_EQ(run.errors(), "rtty: " + device +
                                    " is the terminal this program runs in (its controlling "
                                    "terminal), not a serial line\n");
        EXPECT_EQ(lockFiles(), Texts{});
        expectLeftAsFound(*pty_, before);
    }
}

}  // namespace
