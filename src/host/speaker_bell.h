#pragma once
#include <curses.h>

#include "pc/machine.h"

namespace host {

// Without a sound card the PC speaker's tone becomes the terminal's bell, once a tone.
class SpeakerBell : public pc::MachineObserver {
  public:
    void toneChanged(pc::Ticks, std::optional<int> hz) override {
        if (hz) beep();
    }
};

}  // namespace host
