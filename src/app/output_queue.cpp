/*
 * Queues output for a descriptor whose reader may be slow, so that a pipe, terminal or socket need
 * not hold up the caller. write appends to queued_ and drain sends what the descriptor takes, with
 * sent_ marking how far it has got. finish waits for the remainder up to a deadline. Once state_
 * leaves flowing, write takes no more data.
 */
#include "app/output_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace app {

namespace {

// A failed fstat gives 0, which matches none of the file type tests.
mode_t modeOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_mode : 0;
}

}  // namespace

OutputQueue::OutputQueue(int descriptor)
    : descriptor_(descriptor), socket_(S_ISSOCK(modeOf(descriptor))) {
    const mode_t mode = modeOf(descriptor);
    if (S_ISREG(mode) || S_ISBLK(mode) || socket_) return;
    // A pipe, a FIFO or a terminal opened again through /proc is a description of our own,
    // which can be made non-blocking; a socket cannot be opened so, and is sent to with
    // MSG_DONTWAIT instead.
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    // The new description has flags of its own, so O_APPEND is carried over, and O_NONBLOCK does
    // not touch others who share the original. If the open fails, own_ is negative and drain uses
    // descriptor_.
    own_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                    (::fcntl(descriptor, F_GETFL) & O_APPEND));
}

OutputQueue::~OutputQueue() {
    // Only the description opened here is closed; descriptor_ is left to whoever passed it in.
    if (own_ >= 0) ::close(own_);
}

OutputQueue::State OutputQueue::write(const char* data, std::size_t size) {
    if (state_ != State::flowing) return state_;
    queued_.append(data, size);
    return drain();
}

OutputQueue::State OutputQueue::drain() {
    const int fd = own_ >= 0 ? own_ : descriptor_;
    while (sent_ < queued_.size()) {
        const char* next = queued_.data() + sent_;
        const std::size_t size = queued_.size() - sent_;
        const ssize_t n =
            socket_ ? ::send(fd, next, size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, next, size);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            // Any progress, even one byte, restarts the stall clock.
            stuckSince_ = {};
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        state_ = State::failed;
        // A write that returns 0 sets no errno, so EIO stands in for it.
        error_ = n < 0 ? errno : EIO;
        return state_;
    }
    if (sent_ == queued_.size()) {
        queued_.clear();
        sent_ = 0;
        return state_;
    }
    const auto now = std::chrono::steady_clock::now();
    if (stuckSince_ == std::chrono::steady_clock::time_point{}) stuckSince_ = now;
    // Two things count as a stall: too much waiting, or nothing taken for stallTime.
    if (waiting() > limit || now - stuckSince_ >= stallTime) state_ = State::stalled;
    if (sent_ > limit) {  // what has gone is let go of now and then, not at every write
        queued_.erase(0, sent_);
        sent_ = 0;
    }
    return state_;
}

OutputQueue::State OutputQueue::finish(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (state_ == State::flowing && waiting() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left is rounded down to 0 and counts as the deadline.
        if (left.count() <= 0) {
            state_ = State::stalled;
            break;
        }
        pollfd p{own_ >= 0 ? own_ : descriptor_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        // poll's result is not needed: drain tries the descriptor anyway, and a failure or stall
        // it finds ends the loop through state_.
        drain();
    }
    return state_;
}

}  // namespace app
