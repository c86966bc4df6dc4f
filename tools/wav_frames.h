#pragma once
#include <string>
#include <vector>

namespace channel {

// Writes interleaved frames of `channels` samples as a WAV file of 8-bit, 16-bit or (bits 32)
// float samples; the terminal unit's own writer makes mono files only. Throws pc::UserError.
void writeWavFrames(const std::string& path, const std::vector<float>& frames, int rate,
                    int channels, int bits = 16);

}  // namespace channel
