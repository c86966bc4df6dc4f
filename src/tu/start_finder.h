#pragma once
#include <cstdint>
#include <optional>

#include "tu/tone_history.h"

namespace tu {

// Finds where characters may start, as a UART's receiver hunts for a start bit's edge: from
// the middle of the last character's stop bit on (after a break, once the line has returned
// to mark), the first window that holds more space than mark, and in a steady stream no
// sooner than the sender's shortest stop allows.
class StartFinder {
  public:
    // The hunt from output sample `from` on, with `bit` output samples a bit; no character
    // starts before `from`, nor before `earliest` (the last one delivered leaves no room).
    void restart(std::int64_t from, double bit, double earliest = 0);
    // The next start bit's edge the history shows: half a bit before the end of the first
    // window that holds plainly more space than mark (one tone faded still shows the edge).
    std::optional<double> nextEdge(const ToneHistory& history);
    // The start near `edge` did not hold: the hunt goes on past it.
    void reject(double edge);
    // A character was delivered from `start`: the next may start after its stop bit's middle;
    // after a break, only once the line is mark again.
    void afterCharacter(double start, int stopBit, double bitLength, bool isBreak);
    // A steady stream's next start comes no sooner than `earliest`.
    void holdOff(double earliest);
    // Whether the line held mark for longer than any character before `start`.
    bool idleBefore(const ToneHistory& history, double start) const;

    double earliest() const { return earliest_; }
    std::int64_t huntedTo() const { return from_; }

  private:
    double bit_ = 1;
    std::int64_t from_ = 0;
    double earliest_ = 0;
    bool waitForMark_ = false;
};

}  // namespace tu
