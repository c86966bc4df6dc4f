/*
 * Moves the clock from event to event and runs each one on the way to the time asked for. The next
 * event is looked up afresh after every one, since running it may change what is due. A stop
 * request is checked after an event has run, and ends the run by an exception.
 */
#include "pc/scheduler.h"

#include <algorithm>

#include "pc/halt.h"
#include "pc/uart.h"

namespace pc {

Ticks Scheduler::nextEventTime() const {
    Ticks next = uart_ ? uart_->nextEventTime() : never;
    for (const auto* source : sources_)
        next = std::min(next, source->nextEventTime());
    return next;
}

Ticks Scheduler::nextWakingEventTime() const {
    Ticks next = uart_ ? uart_->nextEventTime() : never;
    for (const auto* source : sources_)
        next = std::min(next, source->nextWakingEventTime());
    return next;
}

void Scheduler::runNextEvent() {
    activity_ = true;
    // One event per call, so callers loop. At equal times the UART goes first, then the sources in
    // the order they were added.
    if (uart_ && uart_->nextEventTime() <= now_) {
        uart_->runEvent(now_);
        return;
    }
    for (auto* source : sources_) {
        if (source->nextEventTime() <= now_) {
            source->runEvent(board_);
            return;
        }
    }
}

void Scheduler::checkStop() const {
    if (stopRequested_) throw Halt{RunEnd::stopped, {}};
}

void Scheduler::runEventsUntil(Ticks end) {
    for (Ticks next = nextEventTime(); next <= end; next = nextEventTime()) {
        // An overdue event runs at the present time instead of turning the clock back.
        now_ = std::max(now_, next);
        runNextEvent();
        checkStop();
    }
}

void Scheduler::elapse(Ticks cost) {
    const Ticks end = now_ + cost;
    runEventsUntil(end);
    now_ = end;
    if (timeSource_) timeSource_->keepUp(now_);
}

bool Scheduler::runNextEventWithin(Ticks& remaining) {
    const Ticks next = nextEventTime();
    // An event exactly at the end still counts as inside. With 100 ticks remaining, one due in 30
    // leaves 70.
    if (next > now_ + remaining) {
        now_ += remaining;
        remaining = 0;
        if (timeSource_) timeSource_->keepUp(now_);
        return false;
    }
    remaining -= std::max<Ticks>(0, next - now_);
    now_ = std::max(now_, next);
    runNextEvent();
    checkStop();
    return true;
}

void Scheduler::skipToNextEvent() {
    const Ticks next = nextEventTime();
    if (timeSource_) {
        // The host may wake the machine before `next`; then no event need be due below.
        now_ = std::max(now_, timeSource_->idleUntil(now_, next));
    } else if (nextWakingEventTime() == never) {
        throw Halt{RunEnd::idleForever, {}};
    } else {
        now_ = std::max(now_, next);
    }
    runEventsUntil(now_);
    checkStop();
}

void Scheduler::notePollResult(std::uint32_t what, std::uint8_t result) {
    // The low byte holds the result: port 3FDh reading 60h gives key 103FD60h.
    const std::uint32_t key = (what << 8) | result;
    // A new answer or any activity restarts the count at 1, this poll being the first of the new
    // run.
    quietPolls_ = (!activity_ && key == lastPoll_) ? quietPolls_ + 1 : 1;
    lastPoll_ = key;
    activity_ = false;
}

}  // namespace pc
