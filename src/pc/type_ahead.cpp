#include "pc/type_ahead.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

TypeAhead::TypeAhead(Keyboard& keyboard, const MachineObservers& observers)
    : keyboard_(keyboard), observers_(observers) {
    keyboard_.onKeysRemoved([this](int count) { keysLeftBuffer(count); });
}

std::size_t TypeAhead::unread() const {
    return static_cast<std::size_t>(keyboard_.buffered()) + waiting_.size();
}

std::vector<Key> TypeAhead::oldestUnread(std::size_t most) const {
    std::vector<Key> keys;
    for (int i = 0; i < keyboard_.buffered() && keys.size() < most; ++i)
        keys.push_back(keyboard_.peek(i));
    for (auto key = waiting_.begin(); key != waiting_.end() && keys.size() < most; ++key)
        keys.push_back(*key);
    return keys;
}

void TypeAhead::enqueue(Key key) {
    if (!waiting_.empty() || !keyboard_.press(key)) waiting_.push_back(key);
}

void TypeAhead::type(Ticks now, std::span<const Key> keys, bool stopGoesAhead) {
    std::size_t refused = 0;
    for (const Key& key : keys) {
        // F10 may go one past the limit, so that a full type-ahead cannot keep it out.
        const std::size_t room = key == stopKey ? limit + 1 : limit;
        if (waiting_.size() >= room) {
            ++refused;
            continue;
        }
        if (key == stopKey && stopGoesAhead) stops_.push_back({now + stopGrace, unread()});
        enqueue(key);
    }
    if (refused == 0) return;
    for (auto* observer : observers_)
        observer->typedKeysRefused(now, refused);
}

void TypeAhead::keysLeftBuffer(int count) {
    const auto removed = static_cast<std::size_t>(count);
    // An F10 among the keys that left has been read (or flushed): it waits no more.
    std::erase_if(stops_, [removed](const PendingStop& stop) { return stop.ahead < removed; });
    for (PendingStop& stop : stops_)
        stop.ahead -= removed;
    refill();
}

void TypeAhead::refill() {
    while (!waiting_.empty() && keyboard_.press(waiting_.front()))
        waiting_.pop_front();
}

Ticks TypeAhead::nextEventTime() const {
    return stops_.empty() ? never : stops_.front().deadline;
}

void TypeAhead::runEvent(Machine& machine) {
    // The keys still ahead of the F10 whose grace is over are dropped, from the BIOS buffer
    // first; what waited beyond it moves up as room frees, until the F10 is next.
    const std::size_t dropped = stops_.front().ahead;
    while (stops_.front().ahead > 0 && keyboard_.hasKey()) {
        keyboard_.discard(
            static_cast<int>(std::min<std::size_t>(stops_.front().ahead, Keyboard::capacity)));
    }
    stops_.pop_front();
    if (dropped == 0) return;
    for (auto* observer : observers_)
        observer->typedKeysDropped(machine.now(), dropped);
}

}  // namespace pc
