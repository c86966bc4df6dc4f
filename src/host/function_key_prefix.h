#pragma once
#include <vector>

#include "pc/keyboard.h"

namespace host {

// F1-F10 from any terminal: Ctrl+] (1Dh) and then 1-9 or 0 is F1-F10. Ctrl+] twice types
// Ctrl+] itself, and Ctrl+] before any other key types both, so no key is taken from the
// program (ASCII mode sends every control character, Esc included).
class FunctionKeyPrefix {
  public:
    static constexpr int prefix = 0x1D;

    // The PC keys for what ncurses' get_wch gave (see pcKeyFor), in order: none while the
    // prefix waits for its key.
    std::vector<pc::Key> take(int code, bool isKeyCode);
    bool waiting() const { return waiting_; }

  private:
    bool waiting_ = false;
};

}  // namespace host
