// The relay between ncurses' pseudo-terminal and the user's terminal, on a terminal of the
// test's own (a pseudo-terminal whose master is the user's side): keys and the size pass, a
// writer that floods is never held up whether the terminal reads, reads slowly or stops, the
// stall is told once the terminal has taken nothing for the stall time, what waits stays
// within the bound, and a whole redraw is asked for once the terminal takes output again.
#include "host/terminal_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using host::TerminalRelay;

constexpr const char* reset = "<reset>";  // stands for the terminal's sgr0

class Relay : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&user_, &terminal_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(terminal_, &raw);
        cfmakeraw(&raw);
        tcsetattr(terminal_, TCSANOW, &raw);
        fcntl(user_, F_SETFL, fcntl(user_, F_GETFL) | O_NONBLOCK);
        relay_.emplace(terminal_, terminal_, reset);
    }
    void TearDown() override {
        stopWriter();
        relay_.reset();
        close(user_);
        close(terminal_);
    }

    // All the user's side has been sent so far, waiting up to `quiet` for more each time.
    std::string readUntilQuiet(std::chrono::milliseconds quiet = 300ms) {
        std::string text;
        char buffer[65536];
        for (;;) {
            pollfd p{user_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return text;
            const ssize_t n = ::read(user_, buffer, sizeof buffer);
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Writes screenfuls to the relay's screen as fast as it takes them, on a thread, timing the
    // longest write.
    void startWriter() {
        writer_ = std::thread([this] {
            const std::string screenful(4000, 'x');
            while (writing_) {
                const auto start = Clock::now();
                const ssize_t n = ::write(relay_->screen(), screenful.data(), screenful.size());
                longest_ = std::max<long long>(
                    longest_,
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                        .count());
                if (n < 0) break;
                written_ += static_cast<std::size_t>(n);
            }
        });
    }
    void stopWriter() {
        writing_ = false;
        if (writer_.joinable()) writer_.join();
    }
    // Waits up to `limit` for the relay to tell `which` (a stall, or that a redraw is wanted),
    // reading the terminal meanwhile or not.
    bool waitFor(bool TerminalRelay::Changes::*which, std::chrono::milliseconds limit,
                 bool reading) {
        for (const auto end = Clock::now() + limit; Clock::now() < end;) {
            if (relay_->takeChanges().*which) return true;
            if (reading) readUntilQuiet(0ms);
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    int user_ = -1, terminal_ = -1;
    std::optional<TerminalRelay> relay_;
    std::thread writer_;
    std::atomic<bool> writing_{true};
    std::atomic<long long> longest_{0};  // µs
    std::atomic<std::size_t> written_{0};
};

TEST_F(Relay, KeysAndTheSizePassAndOutputArrivesWhole) {
    ASSERT_EQ(::write(user_, "\033[21~", 5), 5);
    char keys[16] = {};
    pollfd p{relay_->screen(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_EQ(::read(relay_->screen(), keys, sizeof keys), 5);
    EXPECT_STREQ(keys, "\033[21~");

    winsize size{};
    size.ws_col = 132;
    size.ws_row = 43;
    ioctl(terminal_, TIOCSWINSZ, &size);
    EXPECT_EQ(relay_->followSize().ws_col, 132);
    winsize screen{};
    ioctl(relay_->screen(), TIOCGWINSZ, &screen);
    EXPECT_EQ(screen.ws_col, 132);
    EXPECT_EQ(screen.ws_row, 43);

    // 300 KB, more than the pseudo-terminals hold between them, then the end: all of it
    // arrives, in order, and the end says so.
    std::string sent;
    for (int i = 0; sent.size() < 300'000; ++i)
        sent += std::to_string(i) + ",";
    std::string received;
    std::thread reader([&] {
        for (const auto end = Clock::now() + 5s;
             received.size() < sent.size() && Clock::now() < end;)
            received += readUntilQuiet(50ms);
    });
    for (std::size_t at = 0; at < sent.size();) {
        const ssize_t n = ::write(relay_->screen(), sent.data() + at, sent.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(relay_->finish(1000ms));
    reader.join();
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(relay_->takeChanges().stalled);
}

TEST_F(Relay, ATerminalThatStopsReadingIsToldAfterTheStallTimeAndRedrawnWhenItReadsAgain) {
    startWriter();
    for (const auto end = Clock::now() + 200ms; Clock::now() < end;)
        readUntilQuiet(0ms);  // reading while the flood starts
    const auto stopped = Clock::now();
    ASSERT_TRUE(waitFor(&TerminalRelay::Changes::stalled, 8000ms, false)) << "no stall told";
    EXPECT_GE(Clock::now() - stopped, TerminalRelay::stallTime);
    // Nothing more to tell while it takes nothing.
    EXPECT_FALSE(waitFor(&TerminalRelay::Changes::redraw, 300ms, false));
    // The writer went on all the while, far beyond what the relay may hold.
    EXPECT_GT(written_, 2 * TerminalRelay::limit);
    EXPECT_LT(longest_, 500'000) << "a write was held up";

    stopWriter();

    // It reads again: the attributes are reset ahead of what follows, and a redraw is asked.
    const std::string resumed = readUntilQuiet();
    EXPECT_TRUE(waitFor(&TerminalRelay::Changes::redraw, 2000ms, true));
    const std::string after = resumed + readUntilQuiet();
    EXPECT_TRUE(after.ends_with(reset))
        << after.substr(after.size() - std::min<std::size_t>(after.size(), 40));
    EXPECT_LT(after.size(), 256u * 1024) << "what was held while it did not read was dropped";
}

TEST_F(Relay, AReaderTooSlowForTheFloodGetsNoMoreThanTheBoundAndARedrawButNoStall) {
    startWriter();
    // 4 KB every 10 ms: reading all along, but far behind the writer.
    TerminalRelay::Changes seen;
    char buffer[4096];
    for (const auto end = Clock::now() + 1500ms; Clock::now() < end;) {
        [[maybe_unused]] const auto n = ::read(user_, buffer, sizeof buffer);
        const TerminalRelay::Changes now = relay_->takeChanges();
        seen.stalled |= now.stalled;
        seen.redraw |= now.redraw;
        std::this_thread::sleep_for(10ms);
    }
    stopWriter();
    EXPECT_FALSE(seen.stalled);
    EXPECT_TRUE(seen.redraw) << "what overflowed was dropped, and the screen is to be drawn whole";
    EXPECT_LT(longest_, 500'000) << "a write was held up";
    // What was held when the writer stopped, and what the pseudo-terminals hold on both sides.
    EXPECT_LE(readUntilQuiet().size(), TerminalRelay::limit + 256 * 1024);
}

TEST_F(Relay, TheEndWaitsNoLongerThanItsBoundForATerminalThatTakesNothing) {
    startWriter();
    ASSERT_TRUE(waitFor(&TerminalRelay::Changes::stalled, 8000ms, false));
    stopWriter();
    // ncurses' last output, more than the full terminal has room for.
    relay_->keepTheEnding();
    const std::string last(100'000, 'z');
    for (std::size_t at = 0; at < last.size();) {
        const ssize_t n = ::write(relay_->screen(), last.data() + at, last.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    const auto start = Clock::now();
    EXPECT_FALSE(relay_->finish(300ms));
    EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
