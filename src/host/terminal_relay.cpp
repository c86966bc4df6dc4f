#include "host/terminal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failWith(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A description of the terminal of our own, opened again through /proc: it can be made
// non-blocking without touching the one the shell shares with us.
int reopened(int descriptor, int mode) {
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failWith("cannot open the terminal again");
    return fd;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

TerminalRelay::TerminalRelay(int in, int out, std::string resetAttributes)
    : resetAttributes_(std::move(resetAttributes)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[64];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
        failWith("cannot open a pseudo-terminal");
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) failWith("cannot open a pseudo-terminal");
    termios modes{};
    if (tcgetattr(in, &modes) == 0) tcsetattr(slave_, TCSANOW, &modes);
    in_ = reopened(in, O_RDONLY);
    out_ = reopened(out, O_WRONLY);
    followSize();
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) failWith("cannot make a pipe");
    thread_ = std::thread([this] { run(); });
}

TerminalRelay::~TerminalRelay() {
    finish(std::chrono::milliseconds(0));
    closeIfOpen(in_);
    closeIfOpen(out_);
    closeIfOpen(master_);
    closeIfOpen(wake_[0]);
    closeIfOpen(wake_[1]);
}

winsize TerminalRelay::followSize() {
    winsize size{};
    if (ioctl(out_, TIOCGWINSZ, &size) == 0 && slave_ >= 0) ioctl(slave_, TIOCSWINSZ, &size);
    return size;
}

TerminalRelay::Changes TerminalRelay::takeChanges() {
    return {stalled_.exchange(false), redraw_.exchange(false)};
}

bool TerminalRelay::waitUntilPassedOn(std::chrono::milliseconds bound) const {
    // Twice in a row, so that bytes the thread has just read and not yet written are not missed.
    int settled = 0;
    for (const auto end = Clock::now() + bound; Clock::now() < end;) {
        int unread = 0;
        ioctl(master_, FIONREAD, &unread);
        settled = unread == 0 && held_ == 0 ? settled + 1 : 0;
        if (settled == 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool TerminalRelay::finish(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return passedOn_;
    closeIfOpen(slave_);
    finishBoundMs_ = bound.count();
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    thread_.join();
    return passedOn_;
}

namespace {

// The output on its way to the terminal: what waits, and whether the terminal takes it.
struct Outflow {
    static constexpr Clock::time_point never = Clock::time_point::max();

    Outflow(int terminal, const std::string& fresh) : terminal(terminal), fresh(fresh) {}

    int terminal;                        // the relay's non-blocking description of it
    const std::string& fresh;            // what a start after dropped output begins with
    std::chrono::milliseconds bound{0};  // once ending: the wait for the terminal to take some
    std::string queue;                   // what is before `sent` has gone
    std::size_t sent = 0;
    bool dropping = false;  // given up: what comes is thrown away until the terminal takes some
    bool told = false;      // the present stall has been told
    bool gone = false;      // hung up: nothing can reach it any more
    Clock::time_point stuck = never;     // since when the terminal has taken nothing
    Clock::time_point deadline = never;  // once ending: when the wait is over

    std::size_t waiting() const { return queue.size() - sent; }
    bool wantsToWrite() const { return !gone && (dropping || waiting() > 0); }
    bool stallDue() const { return stuck != never && !told && !gone; }

    void drop() {
        queue.clear();
        sent = 0;
        dropping = true;
        if (stuck == never) stuck = Clock::now();
    }
    // A fresh start after dropped output: the attributes reset, the rest to be drawn anew.
    void startAfresh() {
        queue = fresh;
        sent = 0;
        dropping = false;
        told = false;
        stuck = never;
    }
    void add(const char* data, std::size_t size) {
        if (dropping || gone) return;
        queue.append(data, size);
        if (waiting() > TerminalRelay::limit) drop();
    }
    // Writes what the terminal takes now.
    void write() {
        while (!dropping && !gone && waiting() > 0) {
            const ssize_t n = ::write(terminal, queue.data() + sent, waiting());
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                stuck = never;
                if (deadline != never) deadline = Clock::now() + bound;
            } else if (n < 0 && errno == EAGAIN) {
                if (stuck == never) stuck = Clock::now();
                return;
            } else if (n == 0 || errno != EINTR) {
                gone = true;
            }
        }
        queue.clear();
        sent = 0;
    }
};

}  // namespace

// One loop on one thread: the pseudo-terminal's output read as it comes, always, and passed on
// to the terminal as far as it takes it; given up (dropped, and from then on read and thrown
// away) once the terminal has taken nothing for the stall time or more than the limit waits;
// taken up again when the terminal can be written to once more. The keys go the other way, one
// read at a time, the terminal read again only once the last has gone in.
void TerminalRelay::run() {
    Outflow out{out_, resetAttributes_};
    std::string keys;  // from the terminal, for the pseudo-terminal
    bool inputGone = false, screenClosed = false, finishing = false;
    char buffer[65536];

    for (;;) {
        if (!finishing && finishBoundMs_ >= 0) {
            finishing = true;
            ending_ = true;
            out.bound = std::chrono::milliseconds(finishBoundMs_);
            out.deadline = Clock::now() + out.bound;
        }
        // What the screen writes last (ncurses' own ending) is given its chance even after a
        // stall.
        if (ending_ && out.dropping) out.startAfresh();
        if (finishing && screenClosed && (out.waiting() == 0 || out.gone)) {
            passedOn_ = !out.gone;
            return;
        }
        if (finishing && Clock::now() >= out.deadline) return;

        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {wake_[0], POLLIN, 0};
        const nfds_t screen = screenClosed ? 0 : count;
        if (screen) fds[count++] = {master_, short(POLLIN | (keys.empty() ? 0 : POLLOUT)), 0};
        const nfds_t terminalIn = (inputGone || !keys.empty() || finishing) ? 0 : count;
        if (terminalIn) fds[count++] = {in_, POLLIN, 0};
        const nfds_t terminalOut = out.wantsToWrite() ? count : 0;
        if (terminalOut) fds[count++] = {out_, POLLOUT, 0};

        Clock::time_point wake = Outflow::never;
        if (out.stallDue()) wake = out.stuck + stallTime;
        if (finishing) wake = std::min(wake, out.deadline);
        const int timeoutMs =
            wake == Outflow::never
                ? -1
                : static_cast<int>(std::max<long long>(
                      0,
                      std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR) return;

        if (fds[0].revents) {
            while (::read(wake_[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (screen && (fds[screen].revents & (POLLIN | POLLHUP | POLLERR))) {
            for (;;) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    if (ending_ && out.dropping) out.startAfresh();
                    out.add(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // With every descriptor of its side closed, the pseudo-terminal reads EIO
                // once all it was given has been read.
                if (n < 0 && errno == EIO && finishing) screenClosed = true;
                break;
            }
        }
        if (terminalIn && (fds[terminalIn].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(in_, buffer, 4096);
            if (n > 0) {
                keys.assign(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                inputGone = true;
            }
        }
        if (!keys.empty() && !screenClosed) {
            const ssize_t n = ::write(master_, keys.data(), keys.size());
            if (n > 0) keys.erase(0, static_cast<std::size_t>(n));
        }
        if (terminalOut && (fds[terminalOut].revents & (POLLHUP | POLLERR))) out.gone = true;
        if (terminalOut && out.dropping && (fds[terminalOut].revents & POLLOUT)) {
            // The terminal reads again: a fresh start, and the screen drawn whole.
            out.startAfresh();
            redraw_ = true;
        }
        out.write();
        held_ = out.waiting();
        if (out.stallDue() && Clock::now() - out.stuck >= stallTime) {
            if (!out.dropping) out.drop();
            out.told = true;
            stalled_ = true;
        }
    }
}

}  // namespace host
