#pragma once
#include <cstddef>
#include <deque>
#include <span>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine_observer.h"
#include "pc/scheduler.h"

namespace pc {

// The typist's side of the keyboard, outside the PC: keys typed faster than the program reads
// them (a paste, a scenario's `type`) wait here and go into the BIOS buffer as room frees, so
// the buffer itself behaves exactly as the PC's. What waits is bounded, and F10 is the
// operator's way off the air: it never waits long behind keys typed before it.
class TypeAhead : public EventSource {
  public:
    // Keys that can wait beyond the BIOS buffer: at 45 baud about five minutes on the air.
    static constexpr std::size_t limit = 2000;
    // How long F10 may wait behind keys typed before it; those still unread then are dropped.
    // Short enough that RTS drops within a second at 45 baud: after it the program still sends
    // the key it is on (two characters at most) and lets the UART's two empty.
    static constexpr Ticks stopGrace = ticksPerSecond / 4;
    static constexpr Key stopKey{0, 0x44};  // F10

    TypeAhead(Keyboard& keyboard, const MachineObservers& observers);
    TypeAhead(const TypeAhead&) = delete;
    TypeAhead& operator=(const TypeAhead&) = delete;

    // Keys typed together at `now` (one scenario event, one read of the terminal). Those that
    // find `limit` keys waiting are refused, F10 excepted, and the observers told how many.
    void type(Ticks now, std::span<const Key> keys) { type(now, keys, true); }
    // Keys whose F10 keeps its place behind them (a macro's own {F10} comes after its text).
    void typeInOrder(Ticks now, std::span<const Key> keys) { type(now, keys, false); }
    std::size_t waiting() const { return waiting_.size(); }
    // Every key typed and not yet read by the program: the BIOS buffer's and those waiting.
    std::size_t unread() const;
    // The oldest of them, at most `most`.
    std::vector<Key> oldestUnread(std::size_t most) const;

    // When the grace of the oldest F10 not yet read ends.
    Ticks nextEventTime() const override;
    void runEvent(Machine& machine) override;

  private:
    void type(Ticks now, std::span<const Key> keys, bool stopGoesAhead);

    // An F10 typed and not yet read, and how many unread keys are ahead of it.
    struct PendingStop {
        Ticks deadline;
        std::size_t ahead;
    };

    void enqueue(Key key);
    void keysLeftBuffer(int count);
    void refill();

    Keyboard& keyboard_;
    const MachineObservers& observers_;
    std::deque<Key> waiting_;
    std::deque<PendingStop> stops_;  // in the order typed
};

}  // namespace pc
