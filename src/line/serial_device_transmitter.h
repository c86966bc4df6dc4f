#pragma once
#include "pc/clock.h"

namespace line {

// When a device that shows only its output queue (TIOCOUTQ, no line status) has sent its last
// character: the driver hands the character on to a FIFO it cannot see into, so the frame's
// time is counted from when it left the queue. That is the write, unless the queue was seen
// still holding it; then the first look that finds the queue empty.
class QueueDrainClock {
  public:
    void written(pc::Ticks at, pc::Ticks frame) {
        writtenAt_ = at;
        frame_ = frame;
        seenHolding_ = false;
        emptySince_ = -1;
    }
    // Whether the transmitter is done at `now`, given the characters still queued.
    bool idle(pc::Ticks now, int queued) {
        if (queued > 0) {
            seenHolding_ = true;
            emptySince_ = -1;
            return false;
        }
        if (emptySince_ < 0) emptySince_ = seenHolding_ ? now : writtenAt_;
        return now >= emptySince_ + frame_;
    }

    // Long past the time the character needed: the device is stalled (an adapter that takes
    // characters and does not send them), and the UART must not wait for it for ever.
    bool overdue(pc::Ticks now) const { return now >= writtenAt_ + 2 * frame_ + stallTicks; }

  private:
    static constexpr pc::Ticks stallTicks = pc::ticksPerSecond;

    pc::Ticks writtenAt_ = 0;
    pc::Ticks frame_ = 0;
    bool seenHolding_ = false;
    pc::Ticks emptySince_ = -1;
};

}  // namespace line
