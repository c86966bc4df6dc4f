#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/scheduler.h"

namespace app {

// The keys that send `text` from a script (--send): the text as typed (each line end Enter),
// then F10 back to receiving, F10 to the menu and F10 to end the program. Throws
// pc::UserError naming `name` and the line of a character that cannot be typed.
std::vector<pc::Key> keysSending(std::string_view text, const std::string& name);

// Types F5 at the start, and the keys after a lead-in of the idle mark tone, as receivers need
// to take the signal before its first character; all typed in order, so that the F10s come
// after the text.
class SentText : public pc::EventSource {
  public:
    static constexpr pc::Ticks leadIn = pc::ticksPerSecond / 2;

    explicit SentText(std::vector<pc::Key> keys) : keys_(std::move(keys)) {}
    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    std::vector<pc::Key> keys_;
    int typed_ = 0;  // 0: nothing yet, 1: F5, 2: all
};

// The text of `path`, or of standard input for "-", at most 1 MiB. Throws pc::UserError when it
// cannot be read or is longer.
std::string textToSend(const std::string& path);

}  // namespace app
