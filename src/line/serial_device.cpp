#include "line/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <utility>

#include "line/termios_settings.h"
#include "pc/uart_registers.h"
#include "safety/serial_port_release.h"

namespace line {

namespace {

// Errors after which the device is no longer there: unplugged, hung up, closed on the other side.
bool meansGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == EBADF || error == EPIPE;
}

// Unix 98 pseudo-terminals (slaves, masters and /dev/ptmx), and the old BSD ones.
bool isPseudoTerminal(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    const unsigned major = ::major(status.st_rdev);
    const bool ptmx = major == 5 && ::minor(status.st_rdev) == 2;
    return (major >= 128 && major <= 143) || major == 2 || major == 3 || ptmx;
}

std::string errorText(int error) {
    return std::strerror(error);
}

// The driver behind a tty, from sysfs ("ftdi_sio"); empty for one without a device (a pty).
std::string driverOf(const std::string& devicePath) {
    const std::string name = devicePath.substr(devicePath.find_last_of('/') + 1);
    char target[256];
    const std::string link = "/sys/class/tty/" + name + "/device/driver";
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    const std::string driver(target, static_cast<std::size_t>(length));
    return driver.substr(driver.find_last_of('/') + 1);
}

// Whether the device is the terminal this program runs in: /dev/tty, or the device that it
// stands for (/proc gives the controlling terminal's number as a dev_t encodes it).
bool isControllingTerminal(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    if (device.st_rdev == makedev(5, 0)) return true;
    std::ifstream status("/proc/self/stat");
    std::string line;
    if (!std::getline(status, line) || line.rfind(')') == std::string::npos) return false;
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long terminal = 0;
    if (!(fields >> state >> parent >> group >> session >> terminal)) return false;
    return terminal != 0 && device.st_rdev == static_cast<dev_t>(terminal);
}

// The least time from one character to the next on the line: the 8250's receiver has a
// character once it has sampled the middle of its first stop bit, and from there it looks for
// the next start bit. A sender with fewer stop bits than the UART (1, or 1.42 with 1.5) or a
// little faster is then carried in full.
pc::Ticks receiveSpacing(const pc::LineSettings& settings) {
    return settings.bitTicks() * (settings.frameHalfBits() - settings.stopHalfBits + 1) / 2;
}

std::string holdersText(const std::string& path) {
    std::string text;
    for (const pid_t pid : processesUsing(path))
        text += (text.empty() ? " by " : ", ") + describeProcess(pid);
    return text;
}

}  // namespace

SerialDevice::SerialDevice(std::string path, std::string lockDirectory,
                           std::vector<DeviceReport*> reports)
    : path_(std::move(path)),
      lockDirectory_(std::move(lockDirectory)),
      reports_(std::move(reports)) {
    bool busy = false;
    const std::string problem = open(0, busy);
    if (!problem.empty()) throw pc::UserError(problem);
    modem_ = deviceInputs_;
}

SerialDevice::~SerialDevice() {
    close();
}

template <typename Call>
void SerialDevice::report(Call call) {
    for (auto* r : reports_)
        call(*r);
}

std::string SerialDevice::open(pc::Ticks now, bool& busy) {
    busy = false;
    char* resolvedText = realpath(path_.c_str(), nullptr);
    if (!resolvedText) return path_ + ": " + errorText(errno);
    const std::string resolved = resolvedText;
    std::free(resolvedText);
    if (isControllingTerminal(resolved)) {
        return path_ +
               " is the terminal this program runs in (its controlling terminal), not a "
               "serial line";
    }

    // The lock first: a port that another program uses is not even opened, since opening it
    // raises DTR and RTS.
    if (lock_.path() != lockDirectory_ + "/" + lockFileName(resolved)) {
        const UucpLock::Attempt attempt = lock_.acquire(lockDirectory_, resolved);
        if (attempt.outcome == UucpLock::Outcome::busy) {
            busy = true;
            return attempt.message;
        }
        if (attempt.outcome == UucpLock::Outcome::unavailable) {
            report([&](DeviceReport& r) {
                r.warning(now, attempt.message + "; the exclusive open still keeps others out");
            });
        }
    }
    const int fd = ::open(resolved.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY) {
            busy = true;
            return path_ + " is busy: opened exclusively" + holdersText(resolved);
        }
        return path_ + ": " + errorText(error);
    }
    // The kernel has just raised DTR and RTS (unless the port was left at 0 baud): drop them
    // before anything else, so the transmitter is keyed no longer than two system calls.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
    if (!isatty(fd)) {
        ::close(fd);
        return path_ + " is not a terminal device";
    }
    // What the device was set to, given back when the program lets go of it.
    before_ = std::make_unique<termios2>();
    if (ioctl(fd, TCGETS2, before_.get()) != 0) before_.reset();
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    keying_.emplace(
        &SerialDevice::releaseAtCrash, this, [this] { release(); },
        safety::GuardianRelease::serialPort(fd_, before_.get()));
    tellKeyed();
    driver_ = driverOf(resolved);
    probe(now);
    applySettings(now);
    if (fd_ < 0) return path_ + " went away while it was being set up";
    applyOutputs();
    ioctl(fd_, TCFLSH, TCIFLUSH);  // what came before the program is not the program's
    parser_.reset();
    counts_ = readCounts();
    unexplained_ = {};
    nextPoll_ = now;
    nextReopen_ = pc::never;
    busyWarned_ = false;
    return {};
}

void SerialDevice::probe(pc::Ticks now) {
    pseudoTerminal_ = isPseudoTerminal(fd_);
    int bits = 0;
    modemLines_ = !pseudoTerminal_ && ioctl(fd_, TIOCMGET, &bits) == 0;
    serial_icounter_struct counts{};
    countsKept_ = !pseudoTerminal_ && ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    unsigned int lineStatus = 0;
    lineStatusKept_ = !pseudoTerminal_ && ioctl(fd_, TIOCSERGETLSR, &lineStatus) == 0;
    report([&](DeviceReport& r) { r.opened(now, path_, pseudoTerminal_); });
    std::vector<std::string> warnings;
    if (pseudoTerminal_) {
        warnings.push_back(path_ +
                           " is a pseudo-terminal: data only (it takes 8 bits without parity "
                           "whatever the frame, and has no break or modem lines; DSR is on)");
    } else {
        if (!modemLines_) {
            warnings.push_back(path_ + " has no modem lines: DTR and RTS do nothing, DSR is on");
        }
        if (!countsKept_) {
            warnings.push_back(path_ +
                               " keeps no error counts: every marked character counts as a "
                               "framing error, and overruns go unseen");
        }
    }
    for (const auto& text : warnings) {
        if (std::ranges::find(openWarnings_, text) != openWarnings_.end()) continue;
        report([&](DeviceReport& r) { r.warning(now, text); });
    }
    openWarnings_ = std::move(warnings);
    // Without modem lines COM1 sees a terminal unit that is always ready, as with no line at all.
    deviceInputs_ = {};
    if (modemLines_) {
        deviceInputs_.dsr = bits & TIOCM_DSR;
        deviceInputs_.cts = bits & TIOCM_CTS;
        deviceInputs_.dcd = bits & TIOCM_CAR;
        deviceInputs_.ri = bits & TIOCM_RNG;
    }
}

void SerialDevice::applySettings(pc::Ticks now) {
    if (fd_ < 0) return;
    termios2 asked = termiosFor(settings_);
    if (ioctl(fd_, TCSETS2, &asked) != 0) {
        const int error = errno;
        if (meansGone(error)) {
            lose(now, "setting " + pc::formatLineSettings(settings_) + ": " + errorText(error));
            return;
        }
        report([&](DeviceReport& r) {
            r.warning(now, path_ + " refused " + pc::formatLineSettings(settings_) + " (" +
                               errorText(error) + ")");
        });
    }
    termios2 got{};
    if (ioctl(fd_, TCGETS2, &got) != 0) return;
    // A pseudo-terminal's 8 bits without parity were announced once, at the open.
    std::vector<std::string> differences;
    if (!pseudoTerminal_) {
        differences = termiosDifferences(settings_, got);
        for (auto& limit : driverLimits(driver_, settings_))
            differences.push_back(std::move(limit));
    }
    report([&](DeviceReport& r) { r.frameApplied(now, describeTermios(got), differences); });
    for (const auto& text : differences)
        report([&](DeviceReport& r) { r.warning(now, path_ + " " + text); });
    // Leaving 0 baud raises DTR and RTS in the drivers: put them back as the program has them.
    applyOutputs();
}

void SerialDevice::applyOutputs() {
    if (fd_ < 0) return;
    if (modemLines_) {
        const int rts = TIOCM_RTS, dtr = TIOCM_DTR;
        ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
        ioctl(fd_, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
    }
    // A new line control setting ends a break on the 8250: set it again if the program holds it.
    if (break_) ioctl(fd_, TIOCSBRK);
}

void SerialDevice::attachTo(pc::Machine& machine) {
    uart_ = machine.uart();
    if (!uart_) throw pc::UserError("the machine has no COM1 for " + path_);
    machine.attachLine(this);
    machine.addEventSource(this);
    if (uart_->settings() != settings_) settingsChanged(machine.now(), uart_->settings());
    uart_->presetModemInputs(modem_);
}

void SerialDevice::inputReady(pc::Ticks now) {
    if (fd_ < 0 || inputPending_) return;
    inputPending_ = true;
    inputAt_ = now;
}

// ---------------------------------------------------------------- what the UART does

void SerialDevice::settingsChanged(pc::Ticks now, const pc::LineSettings& settings) {
    settings_ = settings;
    applySettings(now);
}

void SerialDevice::transmitStarted(pc::Ticks now, std::uint8_t character,
                                   const pc::LineSettings& settings) {
    if (fd_ < 0) return;  // an unplugged adapter's characters go nowhere
    drain_.written(now, settings.frameTicks());
    for (;;) {
        if (write(fd_, &character, 1) == 1) return;
        if (errno != EINTR) break;
    }
    const int error = errno;
    if (meansGone(error)) {
        lose(now, "writing: " + errorText(error));
    } else {
        report([&](DeviceReport& r) {
            r.warning(now, path_ + " dropped a character (" + errorText(error) + ")");
        });
    }
}

void SerialDevice::releasedElsewhere(pc::Ticks now, const std::string& why) {
    if (!keyed()) return;
    rts_ = false;
    break_ = false;
    if (fd_ >= 0) {
        if (modemLines_) {
            const int rts = TIOCM_RTS;
            ioctl(fd_, TIOCMBIC, &rts);
        }
        ioctl(fd_, TIOCCBRK);
    }
    tellKeyed();
    releasedFromOutside_ = true;
    const std::string text = "PTT RELEASED: " + why + "; key again to send";
    report([&](DeviceReport& r) { r.released(now, text); });
}

void SerialDevice::keyedAgain(pc::Ticks now) {
    if (!releasedFromOutside_ || !keyed()) return;
    releasedFromOutside_ = false;
    report([&](DeviceReport& r) { r.released(now, ""); });
}

void SerialDevice::breakChanged(pc::Ticks now, bool on) {
    const bool wasKeyed = keyed();
    break_ = on;
    keyedAgain(now);
    if (!wasKeyed) tellKeyed();  // before the line is keyed
    if (on && !breakWarned_) {
        breakWarned_ = true;
        const std::string limit = driverBreakLimit(driver_);
        if (!limit.empty()) report([&](DeviceReport& r) { r.warning(now, path_ + " " + limit); });
    }
    if (fd_ >= 0) gone(ioctl(fd_, on ? TIOCSBRK : TIOCCBRK), now, "the break");
    if (wasKeyed) tellKeyed();  // once it is released
}

void SerialDevice::dtrChanged(pc::Ticks now, bool on) {
    dtr_ = on;
    if (fd_ < 0 || !modemLines_) return;
    const int dtr = TIOCM_DTR;
    gone(ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr), now, "DTR");
}

void SerialDevice::rtsChanged(pc::Ticks now, bool on) {
    const bool wasKeyed = keyed();
    rts_ = on;
    keyedAgain(now);
    if (!wasKeyed) tellKeyed();
    if (fd_ >= 0 && modemLines_) {
        const int rts = TIOCM_RTS;
        gone(ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &rts), now, "RTS");
    }
    if (wasKeyed) tellKeyed();
}

bool SerialDevice::transmitterIdle(pc::Ticks now) {
    if (fd_ < 0 || pseudoTerminal_) return true;
    if (devicesTransmitterIdle(now)) return true;
    if (!drain_.overdue(now)) return false;
    if (!stallWarned_) {
        stallWarned_ = true;
        report([&](DeviceReport& r) {
            r.warning(now, path_ +
                               " does not send what it is given: its characters are taken "
                               "as sent");
        });
    }
    return true;
}

bool SerialDevice::devicesTransmitterIdle(pc::Ticks now) {
    if (lineStatusKept_) {
        unsigned int lineStatus = 0;
        if (ioctl(fd_, TIOCSERGETLSR, &lineStatus) == 0) return lineStatus & TIOCSER_TEMT;
        if (gone(-1, now, "the line status")) return true;
        lineStatusKept_ = false;  // the output queue will do
    }
    int queued = 0;
    // A device that cannot say holds nothing up: the UART's own frame time is all there is.
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        gone(-1, now, "the output queue");
        return true;
    }
    return drain_.idle(now, queued);
}

bool SerialDevice::gone(int result, pc::Ticks now, const char* what) {
    if (result >= 0) return false;
    const int error = errno;
    if (!meansGone(error)) return false;
    lose(now, std::string(what) + ": " + errorText(error));
    return true;
}

// ---------------------------------------------------------------- losing and finding the device

void SerialDevice::lose(pc::Ticks now, const std::string& reason) {
    if (fd_ < 0) return;
    release();  // in case the adapter can still hear it
    keying_.reset();
    ::close(fd_);
    fd_ = -1;
    inputPending_ = false;
    parser_.reset();
    marked_.clear();
    nextReopen_ = now + reopenTicks;
    report([&](DeviceReport& r) { r.lost(now, reason); });
    noteModemInputs(now, {.dsr = false, .cts = false, .dcd = false, .ri = false});
}

void SerialDevice::reopen(pc::Ticks now) {
    bool busy = false;
    const std::string problem = open(now, busy);
    if (problem.empty()) {
        noteModemInputs(now, deviceInputs_);
        return;
    }
    nextReopen_ = now + reopenTicks;
    if (busy && !busyWarned_) {
        busyWarned_ = true;
        report([&](DeviceReport& r) { r.warning(now, problem); });
    }
}

void SerialDevice::close() {
    reportOverruns(lastEventAt_, true);
    if (fd_ >= 0) {
        release();
        keying_.reset();
        ::close(fd_);
        fd_ = -1;
    }
    lock_.release();
}

// The guardian hears of a key before it is on the line, and of a release once it is off.
void SerialDevice::tellKeyed() const {
    if (keying_) keying_->setKeyed(keyed());
}

void SerialDevice::release() const noexcept {
    safety::releaseSerialPort(fd_, before_.get());
}

void SerialDevice::releaseAtCrash(const void* device) noexcept {
    static_cast<const SerialDevice*>(device)->release();
}

// ---------------------------------------------------------------- input and modem lines

SerialDevice::Counts SerialDevice::readCounts() {
    serial_icounter_struct c{};
    if (!countsKept_ || ioctl(fd_, TIOCGICOUNT, &c) != 0) return counts_;
    Counts now;
    now.cts = c.cts;
    now.dsr = c.dsr;
    now.ring = c.rng;
    now.carrier = c.dcd;
    now.framing = c.frame;
    now.parity = c.parity;
    now.breaks = c.brk;
    now.overruns = static_cast<long>(c.overrun) + c.buf_overrun;
    // The error counts not yet matched to a marked character.
    unexplained_.framing += std::max(0L, now.framing - counts_.framing);
    unexplained_.parity += std::max(0L, now.parity - counts_.parity);
    unexplained_.breaks += std::max(0L, now.breaks - counts_.breaks);
    unexplained_.overruns += std::max(0L, now.overruns - counts_.overruns);
    return now;
}

void SerialDevice::readInput(pc::Ticks arrival) {
    std::uint8_t buffer[256];
    // A bounded look: a device that gives faster than it is read is read again at the next.
    for (std::size_t taken = 0; taken < readLimit;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            parser_.feed(std::span(buffer, static_cast<std::size_t>(n)), marked_);
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        lose(arrival, n == 0 ? std::string("hung up") : "reading: " + errorText(errno));
        return;
    }
    if (marked_.empty()) return;
    counts_ = readCounts();  // after the read, so that every mark read is already counted
    const auto mask = static_cast<std::uint8_t>((1u << settings_.wordLength) - 1);
    for (const MarkedCharacter& received : marked_) {
        const std::uint8_t errors = lineErrorBits(received, countsKept_ ? &unexplained_ : nullptr);
        queueArrival(arrival, static_cast<std::uint8_t>(received.character & mask), errors);
    }
    marked_.clear();
    reportOverruns(arrival, false);
}

void SerialDevice::queueArrival(pc::Ticks arrival, std::uint8_t character, std::uint8_t errorBits) {
    if (arrivals_.size() >= inputLimit) {
        // More than the line could have carried: it takes the last waiting character's place,
        // with the errors of both, as a character overwrites an unread one in the 8250.
        Arrival& last = arrivals_.back();
        last.character = character;
        last.errorBits |= errorBits | pc::lsr::overrun;
        ++overrunsLost_;
        return;
    }
    // Characters read together came one after the other on the line.
    lastArrival_ = std::max(arrival, lastArrival_ + receiveSpacing(settings_));
    arrivals_.push_back({lastArrival_, character, errorBits});
}

void SerialDevice::reportOverruns(pc::Ticks now, bool atClose) {
    if (overrunsLost_ == overrunsReported_) return;
    if (!atClose && now < overrunsReportedAt_ + overrunReportTicks) return;
    overrunsReported_ = overrunsLost_;
    overrunsReportedAt_ = now;
    const std::string text = path_ + " gives characters faster than the line carries them: " +
                             std::to_string(overrunsLost_) + " lost (overrun)";
    report([&](DeviceReport& r) { r.overrun(now, overrunsLost_, text); });
}

void SerialDevice::pollModem(pc::Ticks now) {
    if (!modemLines_) return;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        gone(-1, now, "the modem lines");
        return;
    }
    const pc::ModemInputs level{.dsr = (bits & TIOCM_DSR) != 0,
                                .cts = (bits & TIOCM_CTS) != 0,
                                .dcd = (bits & TIOCM_CAR) != 0,
                                .ri = (bits & TIOCM_RNG) != 0};
    const Counts before = counts_;
    counts_ = readCounts();
    // A line that changed and changed back between two polls still sets its delta bit, as on
    // the chip: the driver's count of its transitions shows it.
    const pc::ModemInputs last = lastModemInputs();
    pc::ModemInputs between = level;
    bool pulsed = false;
    const auto pulse = [&](bool& line, bool was, bool is, long transitions) {
        if (was == is && transitions > 0) {
            line = !is;
            pulsed = true;
        }
    };
    pulse(between.dsr, last.dsr, level.dsr, counts_.dsr - before.dsr);
    pulse(between.cts, last.cts, level.cts, counts_.cts - before.cts);
    pulse(between.dcd, last.dcd, level.dcd, counts_.carrier - before.carrier);
    pulse(between.ri, last.ri, level.ri, counts_.ring - before.ring);
    if (pulsed) noteModemInputs(now, between);
    noteModemInputs(now, level);
}

pc::ModemInputs SerialDevice::lastModemInputs() const {
    return modemChanges_.empty() ? modem_ : modemChanges_.back().inputs;
}

void SerialDevice::noteModemInputs(pc::Ticks now, const pc::ModemInputs& inputs) {
    const pc::ModemInputs last = lastModemInputs();
    if (last.dsr == inputs.dsr && last.cts == inputs.cts && last.dcd == inputs.dcd &&
        last.ri == inputs.ri) {
        return;
    }
    modemChanges_.push_back({now, inputs});
}

// ---------------------------------------------------------------- events

pc::Ticks SerialDevice::nextEventTime() const {
    pc::Ticks next = fd_ >= 0 ? nextPoll_ : nextReopen_;
    if (inputPending_) next = std::min(next, inputAt_);
    if (!arrivals_.empty()) next = std::min(next, arrivals_.front().at);
    if (!modemChanges_.empty()) next = std::min(next, modemChanges_.front().at);
    return next;
}

void SerialDevice::runEvent(pc::Machine& machine) {
    const pc::Ticks now = machine.now();
    lastEventAt_ = now;
    if (fd_ < 0 && now >= nextReopen_) reopen(now);
    if (fd_ >= 0 && inputPending_ && now >= inputAt_) {
        inputPending_ = false;
        readInput(inputAt_);
    }
    if (fd_ >= 0 && now >= nextPoll_) {
        nextPoll_ = now + pollTicks;
        readInput(now);
        if (fd_ >= 0) pollModem(now);
        reportOverruns(now, false);
    }
    while (!modemChanges_.empty() && modemChanges_.front().at <= now) {
        modem_ = modemChanges_.front().inputs;
        modemChanges_.pop_front();
        if (uart_) uart_->setModemInputs(modem_);
    }
    if (!arrivals_.empty() && arrivals_.front().at <= now) {
        const Arrival a = arrivals_.front();
        arrivals_.pop_front();
        if (uart_) uart_->receive(now, a.character, a.errorBits);
        report([&](DeviceReport& r) { r.received(now, a.character, a.errorBits); });
        // Given late (the machine was busy), the character still leaves the next one its time.
        const pc::Ticks spacing = receiveSpacing(settings_);
        pc::Ticks previous = now;
        for (Arrival& next : arrivals_) {
            if (next.at >= previous + spacing) break;
            next.at = previous + spacing;
            previous = next.at;
        }
        lastArrival_ = std::max(lastArrival_, arrivals_.empty() ? now : arrivals_.back().at);
    }
}

}  // namespace line
