// COM1 on a serial port with modem lines, a break, error counts and a line status: a
// pseudo-terminal taken for one. This test's own ioctl and fstat stand in front of the C
// library's for that one device (the device code is linked into the test, so its calls come
// here): the port's calls are played and recorded, and everything else reaches the pty. So the
// paths that a pty never takes are run: the break that keys the Morse identification, a port
// whose calls fail as an unplugged adapter's do, and the wait for the port's transmitter.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/session.h"
#include "line/serial_device.h"
#include "pc/machine.h"
#include "pc/uart_registers.h"
#include "support/com1_program.h"
#include "support/pseudo_terminal.h"
#include "support/scenario_run.h"
#include "support/test_directory.h"

namespace {

using pc::Ticks;
using pc::ticksPerSecond;
using Texts = std::vector<std::string>;

// What the port does, as the test sets it, and what was done to it.
struct PortShim {
    dev_t device = 0;                      // the pty slave; 0: no port, every call passes through
    const pc::Machine* machine = nullptr;  // for the times of the calls
    bool unplugged = false;  // every call on the port fails with EIO, as an unplugged adapter's
    int inputs = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
    int outputs = 0;  // DTR and RTS as set
    bool breakOn = false;
    std::optional<unsigned> lineStatus = TIOCSER_TEMT;  // none: the driver does not say
    std::optional<int> outputQueue;                     // none: the pty's own
    std::optional<termios2> settings;  // as last set: a port takes any frame (a pty, 8 bits)
    // Each change of the break, RTS and DTR: "MICROS break on".
    Texts changes;

    void note(const char* what, bool on) {
        const Ticks now = machine ? machine->now() : 0;
        changes.push_back(std::to_string(now / pc::ticksPerMicrosecond) + " " + what +
                          (on ? " on" : " off"));
    }
    void setOutputs(int bits) {
        for (const auto& [bit, name] : {std::pair{TIOCM_RTS, "rts"}, std::pair{TIOCM_DTR, "dtr"}}) {
            if ((outputs & bit) != (bits & bit)) note(name, bits & bit);
        }
        outputs = bits & (TIOCM_RTS | TIOCM_DTR);
    }
    void setBreak(bool on) {
        if (breakOn != on) note("break", on);
        breakOn = on;
    }
};

PortShim shim;

using IoctlCall = int (*)(int, unsigned long, ...);
using FstatCall = int (*)(int, struct stat*);

IoctlCall libraryIoctl() {
    static const auto call = reinterpret_cast<IoctlCall>(dlsym(RTLD_NEXT, "ioctl"));
    return call;
}
FstatCall libraryFstat() {
    static const auto call = reinterpret_cast<FstatCall>(dlsym(RTLD_NEXT, "fstat"));
    return call;
}

bool isThePort(int fd) {
    struct stat status {};
    return shim.device != 0 && libraryFstat()(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           status.st_rdev == shim.device;
}

int portCall(int fd, unsigned long request, void* argument) {
    if (shim.unplugged) {
        errno = EIO;
        return -1;
    }
    int* bits = static_cast<int*>(argument);
    switch (request) {
        case TIOCMGET:
            *bits = shim.inputs | shim.outputs;
            return 0;
        case TIOCMSET:
            shim.setOutputs(*bits);
            return 0;
        case TIOCMBIS:
            shim.setOutputs(shim.outputs | *bits);
            return 0;
        case TIOCMBIC:
            shim.setOutputs(shim.outputs & ~*bits);
            return 0;
        case TIOCSBRK:
            shim.setBreak(true);
            return 0;
        case TIOCCBRK:
            shim.setBreak(false);
            return 0;
        case TCSETS2:
            shim.settings = *static_cast<const termios2*>(argument);
            return 0;
        case TCGETS2:
            if (!shim.settings) break;
            *static_cast<termios2*>(argument) = *shim.settings;
            return 0;
        case TIOCGICOUNT:
            std::memset(argument, 0, sizeof(serial_icounter_struct));
            return 0;
        case TIOCSERGETLSR:
            if (!shim.lineStatus) break;
            *static_cast<unsigned*>(argument) = *shim.lineStatus;
            return 0;
        case TIOCOUTQ:
            if (!shim.outputQueue) break;
            *bits = *shim.outputQueue;
            return 0;
        default:
            break;
    }
    if (request == TIOCSERGETLSR) {
        errno = EINVAL;
        return -1;
    }
    return libraryIoctl()(fd, request, argument);
}

}  // namespace

// The C library's calls, as the device code sees them. Every ioctl's argument is a pointer or
// an int passed in its place, as the C library's own wrapper takes it.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (isThePort(fd)) return portCall(fd, request, argument);
    return libraryIoctl()(fd, request, argument);
}

// The port shows itself as a serial port's device (ttyS0's numbers), not a pty's.
extern "C" int fstat(int fd, struct stat* status) noexcept {
    const int result = libraryFstat()(fd, status);
    if (result == 0 && shim.device != 0 && S_ISCHR(status->st_mode) &&
        status->st_rdev == shim.device)
        status->st_rdev = makedev(4, 64);
    return result;
}

namespace {

namespace fs = std::filesystem;

using namespace testing_support;  // COM1's ports, spinFor, programMurray45

bool transmitterEmpty(pc::Machine& m) {
    return m.in(lsr)&pc::lsr::transmitterEmpty;
}

// The device's reports: its losses and warnings, one line each.
class Reports : public line::DeviceReport {
  public:
    Texts lines;
    void opened(Ticks, const std::string&, bool) override { lines.push_back("open"); }
    void warning(Ticks, const std::string& text) override { lines.push_back("warning " + text); }
    void lost(Ticks, const std::string& reason) override { lines.push_back("lost " + reason); }
    Texts take() { return std::exchange(lines, {}); }
};

class SerialPort : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(pty_.slave().empty());
        fs::create_symlink(pty_.slave(), linkPath());
        struct stat status {};
        ASSERT_EQ(stat(pty_.slave().c_str(), &status), 0);
        shim = PortShim{};
        shim.device = status.st_rdev;
    }
    void TearDown() override { shim = PortShim{}; }

    std::string linkPath() const { return (directory_.path() / "port").string(); }
    std::string directory() const { return directory_.path().string(); }

    // Runs `program` on a machine whose COM1 is the port, on virtual time.
    void runOnPort(const std::function<void(pc::Machine&)>& program) {
        pc::Machine machine;
        shim.machine = &machine;
        line::SerialDevice device(linkPath(), directory(), {&reports_});
        device.attachTo(machine);
        EXPECT_EQ(machine.run(program), pc::Machine::RunEnd::programEnded);
        device.close();
        shim.machine = nullptr;
    }

    testing_support::PseudoTerminal pty_;
    testing_support::TestDirectory directory_;
    Reports reports_;
};

TEST_F(SerialPort, TheIdentificationsMorseIsKeyedOnThePortAsTheProgramKeysIt) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* log = open_memstream(&text, &size);
    {
        app::SessionConfig config;
        config.line = app::DeviceLine{linkPath(), directory()};
        config.scenario = line::parseScenario(
            "0.5 key F1\n1 key F5\n1.5 key F6\n8 key F10\n8.5 key F10\n9 end\n", "id.scn");
        config.log = app::borrowedFile(log);
        app::Session session(std::move(config));
        shim.machine = &session.machine();
        session.run();
        shim.machine = nullptr;
    }
    std::fclose(log);
    const testing_support::ScenarioRun run{std::string(text, size), {}};
    std::free(text);

    // The program's break and RTS, each at its time, are the port's; DTR is raised at the start.
    Texts keyed;
    for (const std::string& event : run.eventsNamed({"break", "rts"}))
        keyed.push_back(std::to_string(testing_support::microsOf(event)) +
                        event.substr(event.find(' ')));
    Texts changes;
    for (const std::string& change : shim.changes) {
        if (change.find(" dtr ") == std::string::npos) changes.push_back(change);
    }
    ASSERT_GT(keyed.size(), 40u) << "the lead-in and DE URCALL's elements";
    EXPECT_EQ(changes, keyed);
    EXPECT_FALSE(shim.breakOn);
    EXPECT_EQ(shim.outputs, 0) << "RTS and DTR let go at the end";
}

TEST_F(SerialPort, APortWhoseCallsFailIsLostAndOpenedAgainKeyedAsTheProgramHoldsIt) {
    const struct {
        const char* what;
        std::uint16_t port;
        std::uint8_t value;  // written once the port is unplugged
        const char* lost;
        const char* keyedAgain;
    } cases[] = {
        {"the poll of the modem lines", mcr, 0, "the modem lines", nullptr},
        {"the break set", lcr, 0x44, "the break", "break on"},
        {"RTS raised", mcr, pc::mcr::rts, "RTS", "rts on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shim.unplugged = false;
        shim.changes.clear();
        reports_.take();
        runOnPort([&](pc::Machine& m) {
            programMurray45(m);
            spinFor(m, 2 * line::SerialDevice::pollTicks);
            reports_.take();
            shim.unplugged = true;
            m.out(c.port, c.value);
            spinFor(m, 2 * line::SerialDevice::pollTicks);
            EXPECT_EQ(reports_.take(),
                      Texts{"lost " + std::string(c.lost) + ": " + std::strerror(EIO)});
            shim.unplugged = false;
            shim.changes.clear();
            spinFor(m, line::SerialDevice::reopenTicks);
            EXPECT_EQ(reports_.take(), Texts{"open"});
            Texts expected;
            if (c.keyedAgain) expected.push_back(c.keyedAgain);
            Texts changes;
            for (const std::string& change : shim.changes)
                changes.push_back(change.substr(change.find(' ') + 1));
            EXPECT_EQ(changes, expected) << "the port back as the program has it";
            m.out(lcr, 0x04);
            m.out(mcr, 0);
        });
        EXPECT_FALSE(shim.breakOn);
        EXPECT_EQ(shim.outputs, 0);
    }
}

TEST_F(SerialPort, TheShiftRegisterEmptiesWhenThePortHasSentTheCharacter) {
    const struct {
        const char* what;
        std::optional<unsigned> lineStatus;
        std::optional<int> queued;
    } cases[] = {
        {"the port's line status", 0u, std::nullopt},
        {"the port's output queue, without a line status", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shim.lineStatus = c.lineStatus;
        shim.outputQueue = c.queued;
        runOnPort([&](pc::Machine& m) {
            programMurray45(m);
            m.out(thr, 0x1F);
            spinFor(m, 3 * frame45);
            EXPECT_FALSE(transmitterEmpty(m)) << "the port is still sending";
            if (c.lineStatus) shim.lineStatus = TIOCSER_TEMT;
            if (c.queued) shim.outputQueue = 0;
            const Ticks sent = m.now();
            while (!transmitterEmpty(m) && m.now() < sent + 2 * frame45)
                spinFor(m, pc::Uart::linePollTicks);
            const Ticks after = m.now() - sent;
            // The line status says at once; the queue's last character still takes its frame.
            EXPECT_LE(after, (c.lineStatus ? 0 : frame45) + 2 * pc::Uart::linePollTicks);
            if (!c.lineStatus) {
                EXPECT_GE(after, frame45);
            }
        });
        EXPECT_EQ(reports_.take(), Texts{"open"}) << "no warning";
    }
}

TEST_F(SerialPort, APortThatNeverSendsIsLetGoAfterASecondAndSaidOnce) {
    shim.lineStatus = 0u;
    runOnPort([&](pc::Machine& m) {
        programMurray45(m);
        reports_.take();
        for (int character = 0; character < 2; ++character) {
            m.out(thr, 0x1F);
            const Ticks written = m.now();
            while (!transmitterEmpty(m))
                spinFor(m, pc::Uart::linePollTicks);
            const Ticks waited = m.now() - written;
            EXPECT_GE(waited, 2 * frame45 + ticksPerSecond);
            EXPECT_LE(waited, 2 * frame45 + ticksPerSecond + 2 * pc::Uart::linePollTicks);
        }
    });
    EXPECT_EQ(reports_.take(),
              Texts{"warning " + linkPath() +
                    " does not send what it is given: its characters are taken as sent"});
}

}  // namespace
