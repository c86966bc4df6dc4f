#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace channel {

// Something like speech on an SSB channel, of the given mean power: a pitch pulse train that
// glides with the intonation (or hiss for a consonant), shaped by three formants that move
// from vowel to vowel, in syllables of 0.12 to 0.3 s with pauses between words and phrases.
std::vector<float> voiceLike(std::size_t samples, int rate, double power, std::uint32_t seed);

}  // namespace channel
