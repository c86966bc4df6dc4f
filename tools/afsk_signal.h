#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "pc/serial_line.h"

namespace channel {

// How a simulated station keys its text. Lengths in bits are of the sender's own bit.
struct SignalSettings {
    double baud = 45.45;
    int dataBits = 5;
    pc::Parity parity = pc::Parity::none;
    // The mark after the data (and parity) bits before the next start bit; with stopBitsMax
    // above it, each character's is drawn between the two (a sloppy sender's 0.8 to 1).
    double stopBits = 1.5;
    double stopBitsMax = 0;
    // The pair as the terminal unit takes it (tu::tonePair): markHz and a shift above it,
    // mark and space swapped within it when reversed.
    double markHz = 2125;
    double shiftHz = 170;
    bool reverse = false;
    int rate = 8000;
    double leadSeconds = 1.0;  // mark tone before the first character and after the last
    // Extra mark between characters; with gapBitsMax above it, each pause is drawn between.
    double gapBits = 0;
    double gapBitsMax = 0;
    // Typed by a person: above 0, each key (a code other than a case shift, which goes just
    // before its key) comes after a pause drawn from 1/keysPerSecondMax to 1/keysPerSecondMin
    // seconds, or as soon as the line is free.
    double keysPerSecondMin = 0;
    double keysPerSecondMax = 0;
    double overGapSeconds = 3;      // carrier off between overs
    double quietBeforeSeconds = 0;  // carrier off before the first over
    std::uint32_t seed = 1;         // of the random stop lengths, pauses and key times
};

// Where each code went: the sample at which its start bit begins, and at which its first stop
// bit ends (its last bit as a UART reads it).
struct KeyedCode {
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;
};

struct Transmission {
    std::vector<float> audio;
    std::vector<KeyedCode> keyed;  // each code of every over, in order
};

// An AFSK transmission through the modem's own synthesizer: each over keys the carrier up,
// sends leadSeconds of mark, its codes and leadSeconds of mark, and keys down for
// overGapSeconds; after the last over, only if `keyDownAtEnd` (otherwise the audio ends with
// the carrier on).
Transmission afskTransmission(std::span<const std::vector<std::uint8_t>> overs,
                              const SignalSettings& settings, bool keyDownAtEnd = true);

// One over whose carrier stays on to the end of the audio.
std::vector<float> afskSignal(std::span<const std::uint8_t> codes, const SignalSettings& settings);

}  // namespace channel
