#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/host_time.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/serial_line.h"

namespace host {

// What the panel says about transmitting, for an operator new to the program: while it keys a
// transmitter that is not there (no audio out, no serial device), that nothing goes out; and
// for a few seconds after a printable key typed while it receives (which it refuses with a
// beep), that F5 transmits.
class TransmitHints : public pc::SerialLine {
  public:
    static constexpr std::int64_t keyHintNs = 5'000'000'000;

    TransmitHints(bool transmitterBound, const HostTime& time = steadyHostTime())
        : transmitterBound_(transmitterBound), time_(time) {}

    // Keying the transmitter answers the hint to press F5.
    void rtsChanged(pc::Ticks, bool on) override {
        keyed_ = on;
        if (on) keyHintFromNs_.reset();
    }
    // Keys that went on to the program as typed.
    void keysTyped(pc::Machine& machine, std::span<const pc::Key> keys);

    // The hint as it stands, in full and in short; empty when there is none.
    std::string text() const;
    std::string brief() const;

  private:
    bool keyHintShown() const;

    bool transmitterBound_;
    const HostTime& time_;
    bool keyed_ = false;
    std::optional<std::int64_t> keyHintFromNs_;
};

}  // namespace host
