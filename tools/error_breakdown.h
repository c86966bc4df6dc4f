#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channel_model.h"
#include "scene.h"

namespace channel {

// Where in a QSB fade the characters sent and the errors fall: by the signal's attenuation in
// quarters of the fade's depth, and by whether the fade is deepening or lifting there.
inline constexpr std::size_t fadeQuarters = 4;
struct FadeBin {
    std::size_t sent = 0, substituted = 0, dropped = 0, added = 0;
};
struct FadeBreakdown {
    std::array<std::array<FadeBin, fadeQuarters>, 2> bins{};  // [lifting][quarter of the depth]
    FadeBreakdown& operator+=(const FadeBreakdown& other);
};

// The quarter of the depth and the half of the cycle (true: lifting) the fade is in at `sample`.
struct FadePhase {
    std::size_t quarter;
    bool lifting;
};
FadePhase fadePhaseAt(const Qsb& qsb, int rate, std::int64_t sample);

// The breakdown of the errors of `printed` against `sent` (one of the perfect copies of
// `audio`'s codes), each character placed at the middle of the code that printed it. Empty when
// the codes keyed do not account for every character sent (a transmitter whose keying is not
// known). It keeps the whole alignment table: for texts of a few thousand characters.
std::optional<FadeBreakdown> fadeBreakdown(std::string_view sent, std::string_view printed,
                                           const SceneAudio& audio, int rate, const Qsb& qsb);

}  // namespace channel
