#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "app/options.h"

namespace app {

// Where the station's frequency comes from: the rig of --rig MODEL:DEVICE[:BAUD], else the
// rigctld of a --ptt cat:2:HOST:PORT, read through Hamlib; where neither tells it, --freq.
// Throws pc::UserError for a --rig that cannot be used or read, or a --freq outside the bands.
std::function<std::optional<std::int64_t>()> frequencyFor(const Options& options);

}  // namespace app
