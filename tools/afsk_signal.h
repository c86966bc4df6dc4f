#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "pc/serial_line.h"

namespace channel {

struct SignalSettings {
    double baud = 45.45;
    int dataBits = 5;
    pc::Parity parity = pc::Parity::none;
    double stopBits = 1.5;
    // The pair as the terminal unit takes it (tu::tonePair): markHz and a shift above it,
    // mark and space swapped within it when reversed.
    double markHz = 2125;
    double shiftHz = 170;
    bool reverse = false;
    int rate = 8000;
    double leadSeconds = 1.0;  // mark tone before the first character and after the last
    double gapBits = 0;        // extra mark between characters
};

// An AFSK transmission of the codes, back to back, through the modem's own synthesizer.
std::vector<float> afskSignal(std::span<const std::uint8_t> codes, const SignalSettings& settings);

}  // namespace channel
