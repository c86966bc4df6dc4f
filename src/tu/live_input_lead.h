#pragma once
#include <cstdint>

#include "tu/tu_settings.h"

namespace tu {

// How many samples of silence a live input begins with: as far as the receiver reads ahead of
// the machine's clock in the slowest mode (its decision delay and one input block), and a
// capture period and a margin for the host's wake-ups on top, so that the samples the
// receiver asks for have always come by then.
std::int64_t liveInputLead(const Settings& settings);

}  // namespace tu
