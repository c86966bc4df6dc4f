/*
 * Keys a transmitter by raising or dropping one modem line, RTS or DTR, of a serial port it holds
 * locked. The constructor and reopen() share open(), which on success leaves both lines down and
 * the port registered for release at a crash; on failure the constructor throws the problem text
 * and reopen() stores it in failure_. A failing line call in set(), or a lost port seen by
 * status(), records the reason and closes the port. From then on fd_ is -1 until reopen()
 * succeeds.
 */
#include "line/serial_ptt.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/user_error.h"

namespace line {

namespace {

int kernelSet(int descriptor, int bits) noexcept {
    return ioctl(descriptor, TIOCMBIS, &bits);
}

int kernelClear(int descriptor, int bits) noexcept {
    return ioctl(descriptor, TIOCMBIC, &bits);
}

}  // namespace

const ModemLineCalls kernelModemLines{kernelSet, kernelClear};

SerialPtt::SerialPtt(std::string path, ModemLine line, std::string lockDirectory,
                     const ModemLineCalls& calls)
    : path_(std::move(path)), line_(line), lockDirectory_(std::move(lockDirectory)), calls_(calls) {
    const std::string problem = open();
    if (!problem.empty()) throw pc::UserError(problem);
}

SerialPtt::~SerialPtt() {
    close();
}

std::string SerialPtt::name() const {
    return std::string(line_ == ModemLine::rts ? "RTS" : "DTR") + " of " + path_;
}

int SerialPtt::bit() const {
    return line_ == ModemLine::rts ? TIOCM_RTS : TIOCM_DTR;
}

std::string SerialPtt::open() {
    // Symlinks are resolved first, so that the lock and the open both use the device's real path;
    // messages keep path_.
    char* resolvedText = realpath(path_.c_str(), nullptr);
    if (!resolvedText) return path_ + ": " + std::strerror(errno);
    const std::string resolved = resolvedText;
    std::free(resolvedText);
    // Locked before it is opened: opening a port raises its lines.
    if (lock_.path().empty()) {
        const UucpLock::Attempt attempt = lock_.acquire(lockDirectory_, resolved);
        if (attempt.outcome == UucpLock::Outcome::busy) return attempt.message;
    }
    const int fd = ::open(resolved.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        lock_.release();
        if (error == EBUSY) return path_ + " is busy: opened exclusively by another program";
        return path_ + ": " + std::strerror(error);
    }
    // The kernel raised DTR and RTS at the open: both go down before anything else.
    if (calls_.clear(fd, TIOCM_RTS | TIOCM_DTR) != 0) {
        const int error = errno;
        ::close(fd);
        lock_.release();
        if (error == ENOTTY || error == EINVAL)
            return path_ + " has no modem lines (a pseudo-terminal?): it cannot key a PTT";
        return path_ + ": " + std::strerror(error);
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    keying_.emplace(
        &SerialPtt::releaseAtCrash, this, [this] { set(false); },
        safety::GuardianRelease::modemLines(fd_, bit()));
    failure_.clear();
    return {};
}

void SerialPtt::close() {
    if (fd_ < 0) return;
    // The line drops while the descriptor is still open and registered; the lock goes last, once
    // the port is closed.
    calls_.clear(fd_, bit());
    keying_.reset();
    ::close(fd_);
    fd_ = -1;
    lock_.release();
}

bool SerialPtt::set(bool keyed) {
    // With the port closed, releasing counts as done and keying fails: set(false) gives true,
    // set(true) gives false.
    if (fd_ < 0) return !keyed;
    // The registry is told before the line rises and after it has dropped, so a raised line is not
    // on record as released.
    if (keyed) keying_->setKeyed(true);
    if ((keyed ? calls_.set(fd_, bit()) : calls_.clear(fd_, bit())) == 0) {
        if (!keyed) keying_->setKeyed(false);
        return true;
    }
    failure_ = path_ + ": " + std::strerror(errno);
    close();
    return false;
}

// A port that went away (an adapter unplugged) is found within a look, keyed or not.
PttKey::Status SerialPtt::status() {
    int bits = 0;
    if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) == 0) return {};
    const int error = errno;
    // Just these three errors mean a lost port; another, as from a device without modem lines,
    // leaves it open.
    if (error != EIO && error != ENXIO && error != ENODEV) return {};
    failure_ = path_ + ": " + std::strerror(error);
    close();
    return {.lost = true, .slow = false, .confirmed = std::nullopt, .releasedByRig = false};
}

bool SerialPtt::reopen() {
    if (fd_ >= 0) return true;
    const std::string problem = open();
    if (problem.empty()) return true;
    failure_ = problem;
    return false;
}

void SerialPtt::releaseAtCrash(const void* ptt) noexcept {
    const auto* self = static_cast<const SerialPtt*>(ptt);
    if (self->fd_ >= 0) self->calls_.clear(self->fd_, self->bit());
}

}  // namespace line
