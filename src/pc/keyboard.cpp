#include "pc/keyboard.h"

namespace pc {

bool Keyboard::store(Key key) {
    const int next = (tail_ + 1) % slots;
    if (next == head_) return false;
    buffer_[tail_] = key;
    tail_ = next;
    return true;
}

void Keyboard::refill() {
    while (!typeAhead_.empty() && store(typeAhead_.front()))
        typeAhead_.pop_front();
}

void Keyboard::press(Key key) {
    if (!typeAhead_.empty() || !store(key)) typeAhead_.push_back(key);
}

std::optional<Key> Keyboard::take() {
    if (!hasKey()) return std::nullopt;
    const Key key = buffer_[head_];
    head_ = (head_ + 1) % slots;
    refill();
    return key;
}

void Keyboard::flush() {
    head_ = tail_;
    refill();
}

}  // namespace pc
