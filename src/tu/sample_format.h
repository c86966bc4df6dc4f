#pragma once
#include <cstddef>

namespace tu {

// The sample formats a sound device may take, little-endian as PC sound devices have them.
enum class SampleFormat { float32, s16, s32, s24in3, s24in4, u8 };

std::size_t bytesPerSample(SampleFormat format);
// One sample to and from [-1, 1]; a value beyond is clipped.
float decodeSample(const unsigned char* bytes, SampleFormat format);
void encodeSample(unsigned char* bytes, float value, SampleFormat format);

}  // namespace tu
