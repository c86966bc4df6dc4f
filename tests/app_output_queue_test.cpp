// The outputs' queue: a reader that stops reading never holds the writer up; what it has not
// taken waits in order and goes once it reads again; beyond the bound the output is stalled;
// the writer's own descriptor (which others may share) is left blocking.
#include "app/output_queue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using State = app::OutputQueue::State;

struct Pipe {
    Pipe() {
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        close(ends[0]);
        if (ends[1] >= 0) close(ends[1]);
    }
    std::string readAll() {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    int ends[2] = {-1, -1};
};

TEST(OutputQueue, AReaderThatStopsNeverBlocksAndWhatWaitsGoesInOrderWhenItReads) {
    Pipe pipe;
    app::OutputQueue queue(pipe.ends[1]);
    std::string written;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {  // 25 times what the pipe holds
        const std::string line = "line " + std::to_string(i) + std::string(1000, '.') + "\n";
        written += line;
        ASSERT_EQ(queue.write(line.data(), line.size()), State::flowing);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_GT(queue.waiting(), 90'000u);
    EXPECT_EQ(fcntl(pipe.ends[1], F_GETFL) & O_NONBLOCK, 0) << "the shared description changed";
    std::string read;
    while (queue.waiting() > 0) {
        read += pipe.readAll();
        ASSERT_EQ(queue.write("", 0), State::flowing);
    }
    read += pipe.readAll();
    EXPECT_EQ(read, written);
}

TEST(OutputQueue, MoreThanTheBoundWaitingIsAStallAndAGoneReaderAFailure) {
    {
        Pipe pipe;
        app::OutputQueue queue(pipe.ends[1]);
        const std::string block(64 * 1024, 'x');
        State state = State::flowing;
        for (std::size_t sent = 0; sent <= app::OutputQueue::limit + block.size();
             sent += block.size())
            state = queue.write(block.data(), block.size());
        EXPECT_EQ(state, State::stalled);
        EXPECT_EQ(queue.write("more", 4), State::stalled) << "given up for good";
    }
    {
        Pipe pipe;
        app::OutputQueue queue(pipe.ends[1]);
        close(pipe.ends[0]);
        pipe.ends[0] = open("/dev/null", O_RDONLY);  // for the destructor
        signal(SIGPIPE, SIG_IGN);                    // as the program has it
        EXPECT_EQ(queue.write("x", 1), State::failed);
        EXPECT_EQ(queue.error(), EPIPE);
    }
}

TEST(OutputQueue, TheEndWaitsItsTimeForAReaderThatHasStopped) {
    Pipe pipe;
    app::OutputQueue queue(pipe.ends[1]);
    const std::string block(8192, 'x');
    queue.write(block.data(), block.size());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.finish(std::chrono::milliseconds(200)), State::stalled);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

}  // namespace
