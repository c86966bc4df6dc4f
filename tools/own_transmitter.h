#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tu/tu_settings.h"

namespace channel {

// How a text goes into our own terminal program to be sent: typed by a person, each key after
// a pause drawn from 1/keysMax to 1/keysMin seconds, or (keysMax 0) all at once (fewer keys
// than wait beyond the keyboard's buffer, pc::TypeAhead::limit).
struct OwnTyping {
    double keysMin = 0, keysMax = 0;
    std::uint32_t seed = 1;
};

// The audio that the software TU's transmitter (with `settings`) sends when `text` is typed
// into the terminal program at 45 baud, from the key that starts transmitting to the one
// that ends it.
std::vector<float> ownTransmission(const std::string& text, const tu::Settings& settings,
                                   const OwnTyping& typing);

}  // namespace channel
