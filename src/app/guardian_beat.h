#pragma once
#include <functional>

#include "pc/machine.h"

namespace app {

// The run's heartbeat to the keying guardian, every tenth of a second of machine time while
// the run has a transmitter: a run that stops beating while keyed (blocked, stopped,
// livelocked) is released by the guardian. `beat` is told of each beat, and whether the
// guardian released a transmitter since the last one.
class GuardianBeat : public pc::EventSource {
  public:
    static constexpr pc::Ticks interval = pc::ticksPerSecond / 10;

    using Beat = std::function<void(pc::Ticks, bool released)>;
    explicit GuardianBeat(Beat beat);

    pc::Ticks nextEventTime() const override { return next_; }
    void runEvent(pc::Machine& machine) override;

  private:
    Beat beat_;
    pc::Ticks next_ = 0;
};

}  // namespace app
