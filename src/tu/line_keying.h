#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

namespace tu {

// The state of the transmitter at one moment: keyed (RTS on) or silent, and the tone it sends.
struct KeyingChange {
    pc::Ticks time = 0;
    bool keyed = false;
    bool space = false;  // otherwise mark
};

// The line as the UART drives it, in machine time: the characters it shifts out (start bit
// space, data bits from the lowest, parity, stop bits mark), the break that holds it at space,
// and RTS that keys the transmitter. Gives the changes of the resulting state in time order.
class LineKeying {
  public:
    // A character whose start bit begins at `start`, each bit `bitTicks` long (a fraction of a
    // tick allowed, so that rates the UART cannot make can be keyed too).
    void addCharacter(pc::Ticks start, std::uint8_t character, int dataBits, pc::Parity parity,
                      double bitTicks);
    void addCharacter(pc::Ticks start, std::uint8_t character, const pc::LineSettings& settings);
    void setBreak(pc::Ticks time, bool on) { breaks_.push_back({time, on}); }
    void setKeyed(pc::Ticks time, bool on) { keys_.push_back({time, on}); }

    // Removes and appends to `changes` every change of state before `end`.
    void takeChangesBefore(pc::Ticks end, std::vector<KeyingChange>& changes);

  private:
    struct Edge {
        pc::Ticks time;
        bool on;  // data: space; break: on; key: keyed
    };

    std::deque<Edge> data_, breaks_, keys_;
    bool dataSpace_ = false, breakOn_ = false, keyed_ = false;
    KeyingChange last_{};
};

}  // namespace tu
