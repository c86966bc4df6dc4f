#pragma once
#include <functional>

#include "pc/machine.h"

namespace app {

// The run's heartbeat to the keying guardian, every tenth of a second of machine time while
// the run has a transmitter: a run that stops beating while keyed (blocked, stopped,
// livelocked) is released by the guardian, and `released` is told when the run goes on.
class GuardianBeat : public pc::EventSource {
  public:
    static constexpr pc::Ticks interval = pc::ticksPerSecond / 10;

    explicit GuardianBeat(std::function<void(pc::Ticks)> released);

    pc::Ticks nextEventTime() const override { return next_; }
    void runEvent(pc::Machine& machine) override;

  private:
    std::function<void(pc::Ticks)> released_;
    pc::Ticks next_ = 0;
};

}  // namespace app
