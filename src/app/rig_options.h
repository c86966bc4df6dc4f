#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "app/options.h"
#include "app/session_config.h"

namespace app {

// Where the station's frequency comes from: the rig of --rig MODEL:DEVICE[:BAUD], else the
// rigctld of a --ptt cat:2:HOST:PORT, read through Hamlib; where neither tells it, --freq.
// Throws pc::UserError for a --rig that cannot be used, or a --freq outside the bands.
SessionConfig::Frequency frequencyFor(const Options& options);

// Opens the rig it names and gives the station's frequency as it is read (the rig's, else the
// frequency given); empty where nothing tells it. Throws pc::UserError for a rig that cannot be
// reached or read, unless it may fail.
std::function<std::optional<std::int64_t>()> openFrequency(const SessionConfig::Frequency& from);

}  // namespace app
