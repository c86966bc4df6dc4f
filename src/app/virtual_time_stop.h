#pragma once
#include "pc/machine.h"

namespace app {

// The stop signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) of a run on virtual time. The handler
// only notes the signal; the machine, which runs as fast as it can, looks at the note at its
// next step and stops there, so that the run ends as every run does, its outputs finished.
// Until a signal comes it has no event, and changes nothing of the run. A second signal ends
// the process as if there were no handler.
class VirtualTimeStop : public pc::EventSource {
  public:
    static void installSignalHandlers();

    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

    int stopSignal() const { return stopSignal_; }

  private:
    int stopSignal_ = 0;
};

}  // namespace app
