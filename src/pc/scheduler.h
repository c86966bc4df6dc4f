#pragma once
#include <cstdint>
#include <vector>

#include "pc/clock.h"

namespace pc {

class Machine;
class Uart;

// The host's clock, for interactive runs: the machine keeps pace with it instead of running
// as fast as it can, and sleeps on it when the program only waits.
class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Machine time has reached `now`: wait if it runs ahead of the host.
    virtual void keepUp(Ticks now) = 0;
    // Nothing is due before `next` (never: no timer at all): sleep until then or until the host
    // has input. Gives the machine time to go on from, at most `next`.
    virtual Ticks idleUntil(Ticks now, Ticks next) = 0;
};

// Something outside the machine that acts on it at times of its own: a scenario, a device.
class EventSource {
  public:
    virtual ~EventSource() = default;
    virtual Ticks nextEventTime() const = 0;
    virtual void runEvent(class Machine& machine) = 0;  // the event due at machine.now()
    // The next event that can change what the machine sees. Events that only record it (audio
    // written on the clock) run as time passes, but a run with nothing else ahead waits for
    // nothing: on virtual time it ends there.
    virtual Ticks nextWakingEventTime() const { return nextEventTime(); }
};

// The machine's one clock and what happens on it: the UART's own events and those of the
// sources outside, each run at its time as time passes. It sees when the program only polls,
// and then lets time jump (virtual) or sleep (with a time source) to the next event. It halts
// the run (throws Halt) when it is stopped or when nothing will ever happen again.
class Scheduler {
  public:
    // What the program polls, combined with the port or function into one key.
    static constexpr std::uint32_t portPoll = 0x10000;
    static constexpr std::uint32_t inputStatusPoll = 0x20000;

    // The board, for the sources' events; the UART (null without COM1), served first.
    Scheduler(Machine& board, Uart* uart) : board_(board), uart_(uart) {}

    Ticks now() const { return now_; }
    void addEventSource(EventSource* source) { sources_.push_back(source); }
    void setTimeSource(TimeSource* source) { timeSource_ = source; }
    void requestStop() { stopRequested_ = true; }  // the run halts at the next event

    // An instruction or service call that counts as the program doing something.
    void service(Ticks cost) {
        activity_ = true;
        elapse(cost);
    }
    // Time passes and due events run, without counting as activity.
    void elapse(Ticks cost);
    void runEventsUntil(Ticks end);
    // Part of a busy loop of `remaining` ticks: runs the next event if it falls inside, taking
    // its time off `remaining`; else lets all of `remaining` pass. Whether an event ran.
    bool runNextEventWithin(Ticks& remaining);
    // Nothing happens before the next event: time goes there and it runs.
    void skipToNextEvent();

    // Polling detection: the same read giving the same answer with nothing else in between
    // means the program waits for an event, so time may jump to the next one.
    bool programWaits(std::uint32_t what) const {
        return quietPolls_ >= 2 && !activity_ && (lastPoll_ >> 8) == what;
    }
    void notePollResult(std::uint32_t what, std::uint8_t result);
    void noteActivity() { activity_ = true; }

  private:
    Ticks nextEventTime() const;
    Ticks nextWakingEventTime() const;
    void runNextEvent();
    void checkStop() const;

    Machine& board_;
    Uart* uart_;
    Ticks now_ = 0;
    std::vector<EventSource*> sources_;
    TimeSource* timeSource_ = nullptr;
    bool stopRequested_ = false;
    std::uint32_t lastPoll_ = 0xFFFFFFFF;
    int quietPolls_ = 0;
    bool activity_ = true;
};

static_assert(((Scheduler::inputStatusPoll << 8) >> 8) == Scheduler::inputStatusPoll);

}  // namespace pc
