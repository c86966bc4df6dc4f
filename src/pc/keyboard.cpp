/*
 * Moves keys through the ring by advancing head and tail modulo the slot count, and reports
 * removals to the listener.
 */
#include "pc/keyboard.h"

#include <algorithm>

namespace pc {

bool Keyboard::press(Key key) {
    const int next = (tail_ + 1) % slots;
    if (next == head_) return false;
    buffer_[tail_] = key;
    tail_ = next;
    return true;
}

std::optional<Key> Keyboard::take() {
    if (!hasKey()) return std::nullopt;
    const Key key = buffer_[head_];
    head_ = (head_ + 1) % slots;
    removed(1);
    return key;
}

void Keyboard::flush() {
    // Counted first, because buffered() is 0 once head meets tail.
    const int count = buffered();
    head_ = tail_;
    removed(count);
}

void Keyboard::discard(int count) {
    count = std::clamp(count, 0, buffered());
    head_ = (head_ + count) % slots;
    removed(count);
}

}  // namespace pc
