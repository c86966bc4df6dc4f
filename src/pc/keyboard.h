#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace pc {

// A key as the keyboard BIOS stores it: character (0 for an extended key) and scan code.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// The BIOS key buffer: 16 word slots in a ring, of which 15 can hold keys. A key pressed while
// it is full is lost, as on the PC; the typist's keys reach it through pc::TypeAhead, which
// holds them until there is room.
class Keyboard {
  public:
    static constexpr int capacity = 15;

    bool press(Key key);  // false: the buffer was full and the key is lost
    bool hasKey() const { return head_ != tail_; }
    std::optional<Key> take();
    void flush();
    // Takes the `count` oldest keys out unread.
    void discard(int count);

    int buffered() const { return (tail_ - head_ + slots) % slots; }
    // The `index`th oldest key in the buffer, unread; index < buffered().
    Key peek(int index) const { return buffer_[(head_ + index) % slots]; }

    // Told, each time keys have left the buffer (taken, flushed or discarded), how many.
    void onKeysRemoved(std::function<void(int)> removed) { removed_ = std::move(removed); }

  private:
    static constexpr int slots = capacity + 1;
    void removed(int count) {
        if (removed_ && count > 0) removed_(count);
    }

    std::array<Key, slots> buffer_{};
    int head_ = 0;
    int tail_ = 0;
    std::function<void(int)> removed_;
};

}  // namespace pc
