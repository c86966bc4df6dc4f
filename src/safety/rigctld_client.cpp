/*
 * Talks to rigctld over a non-blocking TCP socket, one command and one answer line at a time.
 * setPtt() and ptt() connect by themselves when there is no connection, and connect() learns the
 * mode that decides how their commands are written. A lost or silent connection goes through
 * fail(), which records the error and closes the socket, so the next command starts on a new one.
 * A refusal from rigctld leaves the connection open.
 */
#include "safety/rigctld_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

namespace safety {

namespace {

using Clock = std::chrono::steady_clock;

// Hamlib's error codes as rigctld reports them, and its words for them.
constexpr const char* reportWords[] = {"Command completed successfully",
                                       "Invalid parameter",
                                       "Invalid configuration",
                                       "Memory shortage",
                                       "Function not implemented",
                                       "Communication timed out",
                                       "IO error",
                                       "Internal Hamlib error",
                                       "Protocol error",
                                       "Command rejected by the rig",
                                       "Command performed, but arg truncated",
                                       "Function not available",
                                       "VFO not targetable",
                                       "Error talking on the bus",
                                       "Collision on the bus",
                                       "NULL RIG handle or invalid pointer",
                                       "Invalid VFO",
                                       "Argument out of domain of func"};
// Indexes into reportWords; errorCode_ holds them negated, as rigctld writes its codes.
constexpr int ioError = 6;
constexpr int timedOut = 5;

// "RPRT -1": Hamlib's code (-1) and its words; nothing for another answer.
std::optional<std::pair<int, std::string>> report(const std::string& answer) {
    if (!answer.starts_with("RPRT ")) return std::nullopt;
    const int code = std::atoi(answer.c_str() + 5);
    // "RPRT -9" gives index 9, "Command rejected by the rig". A positive code or one past the
    // table keeps rigctld's own line as its words.
    const int index = -code;
    if (index >= 0 && index < static_cast<int>(std::size(reportWords)))
        return std::pair{code, std::string(reportWords[index])};
    return std::pair{code, "rigctld answered " + answer};
}

// Never negative, since poll would take that as no time limit; at 0 it still reports what is ready
// now.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline: true once they are there.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        // An error or hang-up also counts as ready; the caller's next socket call finds out which.
        if (ready > 0) return true;
        // After a signal the wait goes on with only the time that is left, so repeated signals
        // cannot stretch it.
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

RigctldClient::RigctldClient(std::string address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs) {}

RigctldClient::~RigctldClient() {
    disconnect();
}

// Drops the unread bytes too, so that an old answer is not taken for the reply to a command on the
// next connection. vfoMode_ stays as last found.
void RigctldClient::disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    received_.clear();
}

// A command that was not answered may still be waiting in rigctld's queue (a stopped rigctld
// reads it when it goes on): the connection is reset, not closed, which throws that queue away,
// so that a key asked for long ago is not carried out.
void RigctldClient::fail(std::string why) {
    error_ = std::move(why);
    // The code hangs on this exact text, which send() and answerLine() also use: it gives -5,
    // everything else -6, a failed connection attempt included.
    errorCode_ = error_ == "rigctld does not answer" ? -timedOut : -ioError;
    if (fd_ >= 0) {
        const linger reset{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    disconnect();
}

// rigctld now and then drops a new connection unanswered, more often under load (seen from
// Hamlib 4.5): such a one is made again, a few times.
std::string RigctldClient::connect() {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Waits 50, 100 and 150 ms before the second, third and fourth attempts.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        if (!openSocket()) return error_;
        std::optional<std::string> answer;
        if (send("\\chk_vfo\n")) answer = answerLine();
        if (answer) {
            // "1" or "0"; older rigctlds answer "CHKVFO 1".
            vfoMode_ = !answer->empty() && answer->back() == '1';
            error_.clear();
            errorCode_ = 0;
            return {};
        }
        // Only a dropped connection is worth another attempt; a silent rigctld would cost the full
        // timeout each time.
        if (error_ != "rigctld closed the connection" && error_ != std::strerror(ECONNRESET)) break;
    }
    return error_;
}

// The mode is not asked for, as that would need an answer; the text sent works in both. Ends with
// disconnect() and not fail(), whose reset could throw away the commands just sent.
void RigctldClient::releaseWithoutAnswer() {
    if (fd_ < 0 && !openSocket()) return;
    send(releaseInEitherMode);
    disconnect();
}

bool RigctldClient::openSocket() {
    disconnect();
    // One deadline shared by all the addresses the name resolves to, not one for each.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    // The last colon splits off the port, so "[::1]:4532" gives "[::1]" and "4532"; the brackets
    // come off below, as getaddrinfo wants the bare address.
    const auto colon = address_.rfind(':');
    std::string host = colon == std::string::npos ? address_ : address_.substr(0, colon);
    const std::string port = colon == std::string::npos ? "4532" : address_.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); result != 0) {
        fail(::gai_strerror(result));
        return false;
    }
    int error = ETIMEDOUT;
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
        } else if (errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                fd_ = fd;
        } else {
            error = errno == EINPROGRESS ? ETIMEDOUT : errno;
        }
        if (fd_ < 0) ::close(fd);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) fail(std::strerror(error));
    return fd_ >= 0;
}

bool RigctldClient::send(const std::string& text) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // May take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // EPIPE error instead of a SIGPIPE that could end the program.
        const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && waitFor(fd_, POLLOUT, deadline)) {
            continue;
        } else {
            // EAGAIN here means that the deadline passed with the socket still full.
            fail(n < 0 && errno != EAGAIN ? std::strerror(errno) : "rigctld does not answer");
            return false;
        }
    }
    return true;
}

std::optional<std::string> RigctldClient::answerLine() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        // Looks at what is already held before waiting: one read may bring more than a line, and
        // the rest stays in received_ for the next call.
        if (const auto end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        if (!waitFor(fd_, POLLIN, deadline)) {
            fail("rigctld does not answer");
            return std::nullopt;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Poll can announce data that is then not there; the loop waits again under the same
        // deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            fail(n == 0 ? "rigctld closed the connection" : std::strerror(errno));
            return std::nullopt;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool RigctldClient::setPtt(bool keyed) {
    error_.clear();
    errorCode_ = 0;
    if (fd_ < 0 && !connect().empty()) return false;
    // In the VFO mode keying sends "T currVFO 1", otherwise "T 1".
    const std::string vfo = vfoMode_.value_or(false) ? "currVFO " : "";
    if (!send("T " + vfo + (keyed ? "1" : "0") + "\n")) return false;
    const auto answer = answerLine();
    if (!answer) return false;
    if (*answer == "RPRT 0") return true;
    const auto refused = report(*answer);
    // An answer that is no report at all counts as an IO error, -6, with the line itself in the
    // words.
    errorCode_ = refused ? refused->first : -ioError;
    error_ = refused ? refused->second : "rigctld answered " + *answer;
    return false;
}

std::optional<bool> RigctldClient::ptt() {
    error_.clear();
    errorCode_ = 0;
    if (fd_ < 0 && !connect().empty()) return std::nullopt;
    if (!send(vfoMode_.value_or(false) ? "t currVFO\n" : "t\n")) return std::nullopt;
    const auto answer = answerLine();
    if (!answer) return std::nullopt;
    if (*answer == "0") return false;
    // Any other number means keyed, since Hamlib has several kinds of PTT on: "1", "2" and "3" all
    // give true. An empty line is an error.
    if (!answer->empty() && answer->find_first_not_of("0123456789") == std::string::npos)
        return true;
    const auto refused = report(*answer);
    errorCode_ = refused ? refused->first : -ioError;
    error_ = refused ? refused->second : "rigctld answered " + *answer;
    return std::nullopt;
}

}  // namespace safety
