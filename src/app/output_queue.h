#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace app {

// Bytes on their way to a descriptor whose reader may stop reading (a pipe nobody reads, a
// terminal on hold): written without ever waiting, kept in order while they wait, and given up
// as stalled once more than `limit` bytes wait or none has been taken for `stallTime`. A
// descriptor that can block (anything but a regular file or a block device) is written through
// a non-blocking open of its own, so that the description others share is left as it was.
class OutputQueue {
  public:
    static constexpr std::size_t limit = std::size_t{1} << 20;
    static constexpr std::chrono::milliseconds stallTime{2000};

    enum class State { flowing, stalled, failed };

    explicit OutputQueue(int descriptor);  // not owned
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Queues `data` behind what waits and writes what the descriptor takes now.
    State write(const char* data, std::size_t size);
    // Waits up to `wait` for what waits to be taken: the end of a run.
    State finish(std::chrono::milliseconds wait);

    int error() const { return error_; }  // once failed
    std::size_t waiting() const { return queued_.size() - sent_; }

  private:
    State drain();

    int descriptor_;
    bool socket_;
    int own_ = -1;  // the non-blocking open of the same file, when there is one
    std::string queued_;
    std::size_t sent_ = 0;
    std::chrono::steady_clock::time_point stuckSince_{};
    State state_ = State::flowing;
    int error_ = 0;
};

}  // namespace app
