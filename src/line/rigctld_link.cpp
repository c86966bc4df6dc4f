/*
 * Carries PTT over the rigctld connection that client_ holds. Opening, keying and asking each end
 * in published(), which brings error_ and descriptor_ into line with the client; the crash release
 * needs only that descriptor.
 */
#include "line/rigctld_link.h"

#include <sys/socket.h>

namespace line {

std::string RigctldLink::open() {
    client_.connect();
    published();
    return error_;
}

void RigctldLink::close() {
    // Withdrawn before the socket goes, so that a crash in between finds -1 and sends nothing.
    descriptor_.store(-1);
    client_.disconnect();
}

bool RigctldLink::setPtt(bool keyed) {
    const bool done = client_.setPtt(keyed);
    if (!done) client_.disconnect();
    published();
    return done;
}

std::optional<bool> RigctldLink::ptt() {
    const auto state = client_.ptt();
    if (!state) client_.disconnect();
    published();
    return state;
}

void RigctldLink::published() {
    descriptor_.store(client_.connected() ? client_.descriptor() : -1);
    error_ = client_.error().empty() ? std::string() : name_ + ": " + client_.error();
}

// Written on the link's socket, in the form either of rigctld's modes takes.
void RigctldLink::releaseAtCrash() const noexcept {
    const int fd = descriptor_.load();
    if (fd < 0) return;
    const auto& command = safety::RigctldClient::releaseInEitherMode;
    // The size leaves out the closing NUL; MSG_NOSIGNAL makes a vanished peer an error, not a
    // SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(fd, command, sizeof command - 1, MSG_NOSIGNAL);
}

}  // namespace line
