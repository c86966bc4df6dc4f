#pragma once
#include <csignal>
#include <functional>

#include "pc/machine.h"

namespace host {

// The user's keys and the stop signals, as events of the machine. The host clock watches the
// terminal and the signal pipe; once either is ready, the next event reads them: keys go into
// the BIOS key buffer, a signal stops the machine.
class HostInput : public pc::EventSource {
  public:
    explicit HostInput(std::function<void()> resized);
    ~HostInput() override;
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;

    // Waits up to `timeoutNs` (negative: without limit) for a key or a signal; true if one is
    // there, and then the next event falls due at `now`.
    bool watch(pc::Ticks now, long long timeoutNs);

    pc::Ticks nextEventTime() const override { return ready_ ? readyAt_ : pc::never; }
    void runEvent(pc::Machine& machine) override;

    int stopSignal() const { return stopSignal_; }

    static void installSignalHandlers();

  private:
    std::function<void()> resized_;
    bool ready_ = false;
    pc::Ticks readyAt_ = 0;
    int stopSignal_ = 0;
};

}  // namespace host
