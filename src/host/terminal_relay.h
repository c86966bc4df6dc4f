#pragma once
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace host {

// Stands between ncurses and the user's terminal, so that a terminal that stops reading (a
// stopped client, a dead link) never holds up the machine's loop: ncurses draws on a
// pseudo-terminal with the terminal's modes and size, and a thread of the relay's own passes
// what it writes on to the terminal as fast as the terminal takes it, holding at most `limit`
// bytes. Output the terminal has taken nothing of for `stallTime` is dropped and the stall is
// told; once the terminal takes output again, a whole redraw is asked for, the terminal's
// attributes reset first. The terminal's keys go the other way, into the pseudo-terminal.
class TerminalRelay {
  public:
    static constexpr std::size_t limit = std::size_t{1} << 20;
    static constexpr std::chrono::milliseconds stallTime{2000};

    // Relays between a new pseudo-terminal and the terminal whose input is `in` and output
    // `out` (neither owned, both left blocking: the relay writes through descriptions of its
    // own). `resetAttributes` is written to the terminal ahead of the output that follows a
    // drop. Throws std::system_error when there is no pseudo-terminal to be had.
    TerminalRelay(int in, int out, std::string resetAttributes);
    ~TerminalRelay();  // finish(), if not done
    TerminalRelay(const TerminalRelay&) = delete;
    TerminalRelay& operator=(const TerminalRelay&) = delete;

    // The pseudo-terminal's side that ncurses writes to and reads the keys from.
    int screen() const { return slave_; }
    // Gives the pseudo-terminal the terminal's present size, and returns it.
    winsize followSize();

    // Whether the terminal stalled, and whether a whole redraw is wanted, since the last look.
    struct Changes {
        bool stalled = false;
        bool redraw = false;
    };
    Changes takeChanges();

    // Waits up to `bound` for what was written to the screen so far to be passed on: whether
    // it was.
    bool waitUntilPassedOn(std::chrono::milliseconds bound) const;

    // What ncurses writes from now on (its ending) is kept for the terminal, after a stall too.
    void keepTheEnding() { ending_ = true; }
    // The end: the pseudo-terminal closed (every other descriptor of its side must be closed
    // by now), what was written to it is passed on as long as the terminal takes some of it
    // within `bound`, and the thread ends. Whether all of it reached the terminal.
    bool finish(std::chrono::milliseconds bound);

    // The relay's own non-blocking description of the terminal's output: a crash's last words
    // go through it, so that they cannot hang on a terminal that does not read.
    int output() const { return out_; }

  private:
    void run();

    int in_ = -1, out_ = -1;  // the relay's own non-blocking descriptions of the terminal
    int master_ = -1, slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string resetAttributes_;
    std::atomic<bool> stalled_{false}, redraw_{false}, ending_{false};
    std::atomic<long long> finishBoundMs_{-1};  // set by finish()
    bool passedOn_ = false;                     // set by the thread as it ends
    std::atomic<std::size_t> held_{0};          // waiting for the terminal, after each pass
    std::thread thread_;
};

}  // namespace host
