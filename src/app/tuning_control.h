#pragma once
#include <string>

#include "app/tuning_feed.h"
#include "pc/clock.h"
#include "tu/afsk_terminal_unit.h"

namespace app {

// The operator's tuning of the software terminal unit's receiver while it runs, from the keys
// after Ctrl+]: R reverses mark and space, A finds the signal (as --mark auto), + and - move
// the tones 10 Hz up and down, S steps the shift through 170, 425 and 850 Hz, W switches the
// tuning strip between the pair and the whole band. Each says what it did, for the panel.
class TuningControl {
  public:
    static constexpr double stepHz = 10;

    // `feed` is the tuning indicator's, where there is one.
    TuningControl(tu::AfskTerminalUnit& unit, TuningFeed* feed) : unit_(unit), feed_(feed) {}

    // Whether the key after Ctrl+] is one of these.
    static bool isTuningKey(char which);
    std::string command(pc::Ticks now, char which);

  private:
    // Retunes the unit; gives `said`, or why the tones were refused.
    std::string retune(pc::Ticks now, const tu::Settings& settings, const std::string& said);
    // The settings with the pair where the receiver has it now: a search ends there.
    tu::Settings heldWhereFound() const;

    tu::AfskTerminalUnit& unit_;
    TuningFeed* feed_;
};

}  // namespace app
