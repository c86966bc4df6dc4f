/*
 * Puts a stdio stream over each output of a run, so that writers use a plain FILE while slow
 * readers and failures are dealt with beneath it. add() makes the stream with its own write and
 * close callbacks; bytes gather in memory until open() supplies a descriptor, then go through an
 * OutputQueue. The state the queue returns comes back through told(), which marks the output
 * failed and passes the reason to RunOutputs::failed(). Closing the stream is what ends an output
 * and frees it.
 */
#include "app/run_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/output_queue.h"
#include "pc/user_error.h"

namespace app {

// The cookie of one stream, allocated by add() and deleted by closeOutput(). Its shared `owner`
// keeps the RunOutputs alive while a stream is open, so the plain pointers in outputs_ and the
// back reference stay valid.
struct RunOutputs::Output {
    std::shared_ptr<RunOutputs> owner;
    std::string path;  // "-": standard output
    std::string what;
    int fd = -1;
    bool append = false;
    bool failed = false;
    std::string pending;                 // written before the file was opened
    std::unique_ptr<OutputQueue> queue;  // once it is open

    bool standardOutput() const { return path == "-"; }

    void fail(const std::string& reason) {
        failed = true;
        pending.clear();
        owner->failed(what, standardOutput() ? "standard output" : path, reason);
    }

    void forget() { std::erase(owner->outputs_, this); }

    // The queue must exist before writeAll() uses it, and the text held so far goes first to keep
    // the order.
    void start(int descriptor) {
        fd = descriptor;
        queue = std::make_unique<OutputQueue>(fd);
        const std::string before = std::exchange(pending, {});
        writeAll(before.data(), before.size());
    }

    void writeAll(const char* data, std::size_t size) { told(queue->write(data, size)); }
    void finish() {
        if (!failed && queue) told(queue->finish(OutputQueue::stallTime));
    }

    // A stall is first recorded as a failure, which stops further writes, and then told to the
    // stall handler. With stallTime at 2000 ms the message says "2 s".
    void told(OutputQueue::State state) {
        if (state == OutputQueue::State::failed) fail(std::strerror(queue->error()));
        if (state != OutputQueue::State::stalled) return;
        fail("output stalled: the reader took nothing for " +
             std::to_string(OutputQueue::stallTime.count() / 1000) + " s");
        if (owner->stalled_) owner->stalled_(what);
    }
};

namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::string& what, int error) {
    throw pc::UserError(path + ": cannot write the " + what + " (" + std::strerror(error) + ")");
}

// A failed write is told once and then dropped: the stream itself never sees an error, so that
// what is written after it cannot land behind a gap.
ssize_t writeOutput(void* cookie, const char* data, std::size_t size) {
    // Called when stdio flushes its buffer: bytes still in that buffer are unknown to pump() and
    // finish().
    auto* output = static_cast<RunOutputs::Output*>(cookie);
    if (output->failed) return static_cast<ssize_t>(size);
    if (output->fd < 0) {
        output->pending.append(data, size);
    } else {
        output->writeAll(data, size);
    }
    return static_cast<ssize_t>(size);
}

// Closing the stream closes the file (never standard output) and forgets the output.
int closeOutput(void* cookie) {
    // The order matters: finish() needs the queue and an open descriptor, the queue goes before
    // the descriptor it writes to, and forget() takes the pointer out of outputs_ before the
    // delete. The delete may release the last reference to the RunOutputs, so nothing may use it
    // afterwards.
    auto* output = static_cast<RunOutputs::Output*>(cookie);
    output->finish();
    output->queue.reset();
    if (output->fd >= 0 && !output->standardOutput() && ::close(output->fd) != 0 && !output->failed)
        output->fail(std::strerror(errno));
    output->forget();
    delete output;
    return 0;
}

}  // namespace

void refuseUnwritable(const std::string& path, const std::string& what) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) cannotWrite(path, what, EISDIR);
        if (::access(path.c_str(), W_OK) != 0) cannotWrite(path, what, errno);
    } else if (errno == ENOENT) {
        // For "log.txt" the parent is empty and "." is checked instead. Creating a file needs both
        // write and search permission on its folder.
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        if (::access(folder.c_str(), W_OK | X_OK) != 0) cannotWrite(path, what, errno);
    } else {
        cannotWrite(path, what, errno);
    }
}

std::shared_ptr<std::FILE> RunOutputs::add(const std::string& path, std::string what, bool append) {
    if (path != "-") refuseUnwritable(path, what);
    // shared_from_this() requires that a shared_ptr already owns this RunOutputs. Standard output
    // starts at once, having nothing to create or empty; files wait for open().
    auto* output = new Output{shared_from_this(), path, what, -1, append, false, {}, nullptr};
    if (output->standardOutput()) output->start(STDOUT_FILENO);
    std::FILE* stream = fopencookie(output, "w", {nullptr, writeOutput, nullptr, closeOutput});
    if (!stream) {
        // errno is saved before the delete can change it. With no stream, closeOutput() will not
        // run, so the output is freed here.
        const int error = errno;
        delete output;
        cannotWrite(path, what, error);
    }
    outputs_.push_back(output);
    return std::shared_ptr<std::FILE>(stream, [](std::FILE* f) { std::fclose(f); });
}

void RunOutputs::open() {
    for (Output* output : outputs_) {
        // Skips standard output and files opened by an earlier call, so that open() can follow a
        // later add() without emptying them again.
        if (output->fd >= 0) continue;
        const int keep = output->append ? O_APPEND : O_TRUNC;
        const int fd = ::open(output->path.c_str(), O_WRONLY | O_CREAT | keep | O_CLOEXEC, 0666);
        if (fd < 0) cannotWrite(output->path, output->what, errno);
        output->start(fd);
    }
}

// An empty write makes the queue push on what waits and judge the stall. The report and the stall
// handler can run inside this loop, so they must not add or close a stream, which would change
// outputs_ under it.
void RunOutputs::pump() {
    for (Output* output : outputs_)
        if (!output->failed && output->queue) output->writeAll("", 0);
}

// Outputs are waited for in turn, up to stallTime each: two stuck readers can take about 4 s.
void RunOutputs::finish() {
    for (Output* output : outputs_)
        output->finish();
}

void RunOutputs::failed(const std::string& what, const std::string& path,
                        const std::string& reason) {
    std::string message =
        path + ": cannot write the " + what + " (" + reason + "); the " + what + " stops there";
    // messages_ keeps each failure for anyFailed(), while failures_ holds just those not yet
    // reported.
    messages_.push_back(message);
    if (report_) {
        report_(what, message);
    } else {
        failures_.emplace_back(what, std::move(message));
    }
}

void RunOutputs::setStallHandler(std::function<void(const std::string& what)> stalled) {
    stalled_ = std::move(stalled);
}

void RunOutputs::setReport(Report report) {
    report_ = std::move(report);
    if (!report_) return;
    // Emptying failures_ first means a report set later does not hear them again.
    for (const auto& [what, message] : std::exchange(failures_, {}))
        report_(what, message);
}

// False when either path is missing, even if the two names are equal; links to one file count as
// the same.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace app
