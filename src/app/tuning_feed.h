#pragma once
#include <cstdint>

#include "host/host_time.h"
#include "host/tuning_indicator.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"
#include "tu/band_scan.h"
#include "tu/input_monitor.h"

namespace app {

// The tuning indicator's view of the software terminal unit, taken again at most ten times a
// second of the host's clock: the levels and the band around the pair (or the whole band,
// 300-3000 Hz, in the wide view) from the input as it goes to the receiver, the tones from the
// receiver. The squelch is the receiver's signal gate: open while it finds a keyed signal on
// the pair. While it is shut and a keyed pair is heard off the receiver's tones, the hint says
// where, and that Ctrl+] A takes it.
class TuningFeed {
  public:
    TuningFeed(const tu::AfskTerminalUnit& unit, const tu::InputMonitor& monitor,
               const pc::Machine& machine, const host::HostTime& time = host::steadyHostTime());

    const host::TuningSnapshot& snapshot(int bins);
    // The strip over the whole band, or around the pair again; gives whether it is now wide.
    bool toggleWideView();
    // Whether the terminal had a row for the strip when last shown.
    bool stripShown() const { return !shown_.strip.empty(); }

  private:
    void hint(double lowHz, double shiftHz);

    const tu::AfskTerminalUnit& unit_;
    const tu::InputMonitor& monitor_;
    const pc::Machine& machine_;
    const host::HostTime& time_;
    host::TuningSnapshot shown_;
    tu::BandScan scan_;
    bool wide_ = false;
    std::int64_t takenNs_ = 0;
    bool taken_ = false;
};

}  // namespace app
