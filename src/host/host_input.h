#pragma once
#include <csignal>
#include <functional>
#include <span>

#include "pc/machine.h"

namespace host {

// The user's keys and the stop signals, as events of the machine. The host clock watches the
// descriptor ncurses reads the keys from and the signal pipe; once either is ready, the next
// event reads them: keys go into the BIOS key buffer, a signal stops the machine, a resize is
// told to `resized`. Without the terminal (-1: a headless run on the host's clock) only the
// signals are watched. A device's descriptor can be watched as well.
class HostInput : public pc::EventSource {
  public:
    explicit HostInput(std::function<void()> resized, int keys = -1);
    ~HostInput() override;
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;

    // Waits up to `timeoutNs` (negative: without limit) for a key, a signal or the watched
    // device; true if one is there, and then an event (this one's or the device's) falls due
    // at `now`.
    bool watch(pc::Ticks now, long long timeoutNs);

    // Watches `descriptor()` too (when not -1) and tells `ready` the machine time at which it
    // has input or has hung up; the device reads it in an event of its own.
    void watchDevice(std::function<int()> descriptor, std::function<void(pc::Ticks)> ready);

    pc::Ticks nextEventTime() const override { return ready_ ? readyAt_ : pc::never; }
    void runEvent(pc::Machine& machine) override;

    int stopSignal() const { return stopSignal_; }

    // Where the user's keys go, typed together (one read of the terminal); by default straight
    // into the machine's type-ahead.
    using KeyHandler = std::function<void(pc::Machine&, std::span<const pc::Key>)>;
    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

    // SIGTSTP: what gives the terminal back, stops the process (stopAsTstpWould) and takes the
    // terminal again once continued; without it the process just stops.
    void setSuspend(std::function<void()> suspend) { suspend_ = std::move(suspend); }

    static void installSignalHandlers();
    // Stops the process as SIGTSTP's default action does, and returns once it is continued.
    static void stopAsTstpWould();

  private:
    std::function<void()> resized_;
    int keys_;
    std::function<int()> deviceDescriptor_;
    std::function<void(pc::Ticks)> deviceReady_;
    bool ready_ = false;
    pc::Ticks readyAt_ = 0;
    int stopSignal_ = 0;
    KeyHandler keyHandler_;
    std::function<void()> suspend_;
};

}  // namespace host
