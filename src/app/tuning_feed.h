#pragma once
#include <cstdint>

#include "host/tuning_indicator.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"
#include "tu/input_monitor.h"
#include "tu/tu_settings.h"

namespace app {

// The tuning indicator's view of the software terminal unit, taken again at most ten times a
// second of the host's clock: the levels and the band around the pair from the input as it
// goes to the receiver, the tones from the receiver. The squelch is open while characters come
// through it: one in the last second and a half.
class TuningFeed {
  public:
    TuningFeed(const tu::AfskTerminalUnit& unit, const tu::InputMonitor& monitor,
               const tu::Settings& settings, const pc::Machine& machine);

    const host::TuningSnapshot& snapshot(int bins);

  private:
    const tu::AfskTerminalUnit& unit_;
    const tu::InputMonitor& monitor_;
    tu::Settings settings_;
    const pc::Machine& machine_;
    host::TuningSnapshot shown_;
    std::int64_t takenNs_ = 0;
    bool taken_ = false;
    std::uint64_t delivered_ = 0;
    std::int64_t lastCharacterNs_ = 0;
};

}  // namespace app
