// The guardian's side: plain code in a process of its own, which may block, allocate and talk
// to rigctld as long as it needs, since nothing else runs in it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "safety/guardian.h"
#include "safety/guardian_protocol.h"
#include "safety/hamlib_release.h"
#include "safety/rigctld_client.h"
#include "safety/serial_port_release.h"

namespace safety::guardian_protocol {

namespace {

using Kind = GuardianRelease::Kind;

volatile sig_atomic_t parentGone = 0;
void onParentDeath(int) {
    parentGone = 1;
}

struct Guarded {
    bool used = false;
    Kind kind = Kind::none;
    int descriptor = -1;
    int modemBits = 0;
    std::string address;
    int model = 0;
    int baud = 0;
    bool hasBefore = false;
    termios2 before{};
    bool keyed = false;
};

constexpr int rigctldTimeoutMs = 1000;

void releaseRigctld(const std::string& address) {
    RigctldClient rig(address, rigctldTimeoutMs);
    if (rig.connect().empty() && rig.setPtt(false)) return;
    rig.releaseWithoutAnswer();  // a rigctld that does not answer may still read
}

// At the end of this process every serial port is let go in full; after a stall only what
// keys is released, and the program finds its port as it left it otherwise.
void release(Guarded& guarded, bool processEnded) {
    switch (guarded.kind) {
        case Kind::serialPort:
            if (processEnded) {
                releaseSerialPort(guarded.descriptor,
                                  guarded.hasBefore ? &guarded.before : nullptr);
            } else {
                const int rts = TIOCM_RTS;
                ::ioctl(guarded.descriptor, TIOCMBIC, &rts);
                ::ioctl(guarded.descriptor, TIOCCBRK);
            }
            break;
        case Kind::modemLines:
            ::ioctl(guarded.descriptor, TIOCMBIC, &guarded.modemBits);
            if (processEnded) ::ioctl(guarded.descriptor, TIOCNXCL);
            break;
        case Kind::rigctld:
            // A rig shared through rigctld is released only if this program keyed it: another
            // program may be sending on it.
            if (guarded.keyed) releaseRigctld(guarded.address);
            break;
        case Kind::hamlibRig:
            // The rig's port is the program's alone while it runs, so its own release is enough
            // unless it keyed the rig; a program held up keeps the port open, and the guardian
            // speaks to the rig beside it.
            if (guarded.keyed) releaseHamlibRig(guarded.model, guarded.address, guarded.baud);
            break;
        case Kind::none:
            break;
    }
    guarded.keyed = false;
}

// The lines of a serial port are let go at once; a rig's CAT exchange takes a while.
bool releasedAtOnce(Kind kind) {
    return kind == Kind::serialPort || kind == Kind::modemLines;
}

template <typename Slots>
void releaseAll(Slots& guarded, bool keyedOnly, bool processEnded) {
    for (const bool first : {true, false}) {
        for (auto& g : guarded) {
            if (g.used && (g.keyed || !keyedOnly) && releasedAtOnce(g.kind) == first)
                release(g, processEnded);
        }
    }
}

void forget(Guarded& guarded) {
    if (guarded.descriptor >= 0) ::close(guarded.descriptor);
    guarded = {};
}

// The guardian keeps nothing of the program's open but its connection: a pipe or a terminal
// held here would outlive the program for whoever waits on it.
void detach(int& link) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "rtty guardian");
    for (const int number : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(number, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    if (link != 3) {
        ::dup2(link, 3);
        link = 3;
    }
    ::close_range(4, ~0U, 0);
}

int receive(int link, Message& message, int& descriptor, int flags) {
    iovec data{&message, sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(link, &header, MSG_CMSG_CLOEXEC | flags);
    descriptor = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&descriptor, CMSG_DATA(c), sizeof(int));
    }
    return static_cast<int>(n);
}

}  // namespace

void runGuardian(int link, int parent, int stallMs) {
    detach(link);
    struct sigaction action {};
    action.sa_handler = onParentDeath;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    if (::getppid() != parent) parentGone = 1;  // it ended before the signal was asked for

    std::array<Guarded, 64> guarded{};
    const auto now = [] { return std::chrono::steady_clock::now(); };
    auto lastHeard = now();
    const auto anyKeyed = [&] {
        for (const Guarded& g : guarded)
            if (g.used && g.keyed) return true;
        return false;
    };
    for (;;) {
        int timeoutMs = -1;
        if (anyKeyed()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                lastHeard + std::chrono::milliseconds(stallMs) - now());
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd watched{link, POLLIN, 0};
        // Once the program is gone, what it said last is still read: then all is released.
        const int ready = parentGone ? 1 : ::poll(&watched, 1, timeoutMs);
        if (ready == 0) {
            // Keyed, and not heard from: whatever holds it up, the transmitter is let go.
            releaseAll(guarded, true, false);
            const Message told{.type = Type::stallRelease};
            ::send(link, &told, sizeof told, MSG_DONTWAIT | MSG_NOSIGNAL);
            continue;
        }
        Message message;
        int descriptor = -1;
        const int n = receive(link, message, descriptor, parentGone ? MSG_DONTWAIT : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<int>(sizeof message)) {
            if (descriptor >= 0) ::close(descriptor);
            if (n > 0) continue;  // not one of ours
            releaseAll(guarded, false, true);
            return;
        }
        lastHeard = now();
        if (message.slot >= guarded.size()) continue;
        Guarded& g = guarded[message.slot];
        switch (message.type) {
            case Type::add:
                forget(g);
                g.used = true;
                g.kind = static_cast<Kind>(message.kind);
                g.descriptor = descriptor;
                descriptor = -1;
                g.modemBits = message.modemBits;
                g.address.assign(message.address, strnlen(message.address, sizeof message.address));
                g.model = message.model;
                g.baud = message.baud;
                if (g.kind == Kind::hamlibRig) loadHamlibForRelease();
                g.hasBefore = message.hasBefore;
                g.before = message.before;
                break;
            case Type::drop:
                forget(g);
                break;
            case Type::keyed:
                g.keyed = g.used;
                break;
            case Type::released:
                g.keyed = false;
                break;
            default:
                break;
        }
        if (descriptor >= 0) ::close(descriptor);
    }
}

}  // namespace safety::guardian_protocol
