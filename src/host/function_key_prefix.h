#pragma once
#include <vector>

#include "pc/key_names.h"
#include "pc/keyboard.h"

namespace host {

// F1-F10 from any terminal: Ctrl+] (1Dh) and then 1-9 or 0 is F1-F10. Ctrl+] then L or C is a
// command of rtty's own (log the contact, enter the other station's call), as are R, A, + (or
// =), -, S and W (the tuning: reverse, find the signal, tones up and down, the shift, the wide
// strip). Ctrl+] twice types
// Ctrl+] itself, and Ctrl+] before any other key types both, so no key is taken from the
// program (ASCII mode sends every control character, Esc included).
class FunctionKeyPrefix {
  public:
    static constexpr std::uint8_t prefix = 0x1D;

    struct Outcome {
        std::vector<pc::Key> keys;  // for the PC, in order
        char command = 0;           // 'l', 'c', 'r', 'a', '+', '-', 's' or 'w', else 0
    };

    // What one key of the user's gives: nothing while the prefix waits for its key.
    Outcome take(pc::Key key);
    bool waiting() const { return waiting_; }

  private:
    bool waiting_ = false;
};

}  // namespace host
