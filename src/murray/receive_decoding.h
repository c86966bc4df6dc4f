#pragma once
#include <cstdint>
#include <optional>

#include "comport/receive_ring.h"
#include "murray/terminal_flags.h"

namespace murray {

// Shown in place of a run of framing errors or of ASCII control characters.
inline constexpr std::uint8_t markerGlyph = 0x0F;

// The character a ring entry shows, or nothing: overruns are dropped, a framing-error run and
// an ASCII control run each show one marker, Murray codes go through the case shifts.
std::optional<std::uint8_t> decodeReceived(const comport::RingEntry& entry, TerminalFlags& flags);

}  // namespace murray
