/*
 * Converts single samples between a device's bytes and floats with full scale at 1. Decoding
 * gathers signed integers at the top of a 32-bit word, so one divisor serves every width; encoding
 * scales to the format's own width and writes the low bytes first. Unsigned 8-bit samples have
 * their zero at 128 and are shifted by that much each way.
 */
#include "tu/sample_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tu {

namespace {

// With two bytes the shifts are 16 and 24, so 00 80 becomes 0x80000000, the most negative value,
// without a separate sign extension.
std::int32_t littleEndian(const unsigned char* p, int bytes) {
    std::uint32_t u = 0;
    for (int i = 0; i < bytes; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - bytes + i));
    return static_cast<std::int32_t>(u);  // the sample in the top bits, sign and all
}

// Shifting the unsigned form keeps the two's complement bytes: -2 in three bytes is FE FF FF.
void putLittleEndian(unsigned char* p, std::int64_t value, int bytes) {
    const auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// The positive end stops one step short of full scale: at 16 bits, 1.0 gives 32767 and -1.0 gives
// -32768. Fractions are cut toward zero. A double is needed because a float cannot hold the 32-bit
// maximum exactly.
std::int64_t scaled(double v, int bits) {
    const double full = static_cast<double>(std::int64_t{1} << (bits - 1));
    return static_cast<std::int64_t>(std::clamp(v * full, -full, full - 1));
}

}  // namespace

std::size_t bytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::s16:
            return 2;
        case SampleFormat::s24in3:
            return 3;
        case SampleFormat::u8:
            return 1;
        // float32, s32 and s24in4 each fill four bytes.
        default:
            return 4;
    }
}

float decodeSample(const unsigned char* p, SampleFormat format) {
    constexpr float top = 2147483648.0f;
    switch (format) {
        case SampleFormat::float32: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return std::clamp(f, -1.0f, 1.0f);
        }
        case SampleFormat::s16:
            return static_cast<float>(littleEndian(p, 2)) / top;
        case SampleFormat::s32:
            return static_cast<float>(littleEndian(p, 4)) / top;
        case SampleFormat::s24in3:
        case SampleFormat::s24in4:  // the low three bytes of four
            return static_cast<float>(littleEndian(p, 3)) / top;
        case SampleFormat::u8:
            return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    }
    return 0;
}

void encodeSample(unsigned char* p, float value, SampleFormat format) {
    const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
    switch (format) {
        case SampleFormat::float32: {
            const auto f = static_cast<float>(v);
            std::memcpy(p, &f, sizeof f);
            return;
        }
        case SampleFormat::s16:
            return putLittleEndian(p, scaled(v, 16), 2);
        case SampleFormat::s32:
            return putLittleEndian(p, scaled(v, 32), 4);
        case SampleFormat::s24in3:
            return putLittleEndian(p, scaled(v, 24), 3);
        case SampleFormat::s24in4:
            return putLittleEndian(p, scaled(v, 24), 4);  // sign-extended into the fourth
        case SampleFormat::u8:
            p[0] = static_cast<unsigned char>(scaled(v, 8) + 128);
            return;
    }
}

}  // namespace tu
