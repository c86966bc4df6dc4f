#pragma once
// A receiver's tuning as the host tests show it: 3 Hz of AFC off 2125/2295, the mark strong
// and the space empty, characters coming through, a recording 11.2 s from its end.
#include "host/tuning_indicator.h"

namespace testing_support {

inline host::TuningSnapshot receivingSnapshot() {
    host::TuningSnapshot s;
    s.markHz = 2128;
    s.spaceHz = 2298;
    s.markDb = 0;
    s.spaceDb = -60;
    s.afcHz = 3;
    s.squelchOpen = true;
    s.recordingLeft = 11.2;
    s.stripLowHz = 1875;
    s.stripHighHz = 2545;
    return s;
}

}  // namespace testing_support
