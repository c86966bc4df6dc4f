#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

// A key as the keyboard BIOS stores it: character (0 for an extended key) and scan code.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// The BIOS key buffer: 16 word slots in a ring, of which 15 can hold keys. Keys typed while it
// is full wait in a queue of the typist's and go in as room frees, so none is lost.
class Keyboard {
  public:
    static constexpr int capacity = 15;

    void press(Key key);
    bool hasKey() const { return head_ != tail_; }
    std::optional<Key> take();
    void flush();

    int buffered() const { return (tail_ - head_ + slots) % slots; }
    std::size_t waitingToType() const { return typeAhead_.size(); }

  private:
    static constexpr int slots = capacity + 1;
    bool store(Key key);
    void refill();

    std::array<Key, slots> buffer_{};
    int head_ = 0;
    int tail_ = 0;
    std::deque<Key> typeAhead_;
};

}  // namespace pc
