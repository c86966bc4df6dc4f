/*
 * Holds the program's end of the guardian connection. startGuardian forks the child and publishes
 * one end of a socket pair in `link`; tellGuardian sends messages over it, and heartbeat sends
 * signs of life and collects release notices. While `link` is -1, both return false without
 * sending.
 */
#include "safety/guardian.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "safety/guardian_protocol.h"

namespace safety {

namespace {

std::atomic<int> link{-1};  // this process's end of the connection to the guardian
std::atomic<long long> lastBeatMs{0};
constexpr long long beatIntervalMs = 200;

long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

namespace guardian_protocol {

bool tellGuardian(const Message& message, int descriptor) noexcept {
    const int fd = link.load();
    if (fd < 0) return false;
    iovec data{const_cast<Message*>(&message), sizeof message};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* passed = CMSG_FIRSTHDR(&header);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(passed), &descriptor, sizeof(int));
    }
    // A full socket fails the send instead of blocking the caller.
    return ::sendmsg(fd, &header, MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof message);
}

}  // namespace guardian_protocol

bool startGuardian(int stallMs) {
    static std::atomic_flag started = ATOMIC_FLAG_INIT;
    // One attempt per process: after a failed start, later calls return false without retrying.
    if (started.test_and_set()) return guardianRunning();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    // The child closes its copy of the parent's end; otherwise the parent's death would never
    // close the connection.
    if (child == 0) {
        ::close(ends[0]);
        guardian_protocol::runGuardian(ends[1], parent, stallMs);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return false;
    }
    link.store(ends[0]);
    return true;
}

bool guardianRunning() {
    return link.load() >= 0;
}

bool heartbeat() {
    const int fd = link.load();
    if (fd < 0) return false;
    const long long now = steadyMs();
    // After a beat at 1000 ms, a call at 1150 returns here; a notice already queued waits for the
    // next beat, from 1200.
    if (now - lastBeatMs.load() < beatIntervalMs) return false;
    lastBeatMs.store(now);
    guardian_protocol::tellGuardian({});
    bool released = false;
    guardian_protocol::Message message;
    // Drains the queue, so several notices yield a single true.
    while (::recv(fd, &message, sizeof message, MSG_DONTWAIT) == sizeof message)
        released |= message.type == guardian_protocol::Type::stallRelease;
    return released;
}

}  // namespace safety
