// The sound devices' sample formats: the bytes of known values, and values through each.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tu/sample_format.h"

namespace {

using tu::SampleFormat;
using Bytes = std::vector<unsigned char>;

// The buffer gets its full size first because encodeSample receives only a bare pointer; the
// length then takes part in the comparisons, so s24in3 must give three bytes and s24in4 four.
Bytes encoded(float value, SampleFormat format) {
    Bytes bytes(tu::bytesPerSample(format));
    tu::encodeSample(bytes.data(), value, format);
    return bytes;
}

TEST(SampleFormat, TheBytesOfKnownValues) {
    const struct {
        SampleFormat format;
        float value;
        // Lowest byte first: 0.5 in s16 is 0.5 * 32768 = 0x4000, stored 00 40. In s24in4 the
        // fourth byte repeats the sign, FF for -0.5 and 00 for 0.25; u8 is centred on 0x80, so 0.5
        // is 128 + 64 = 0xC0.
        Bytes bytes;
    } cases[] = {
        {SampleFormat::s16, 0.5f, {0x00, 0x40}},
        {SampleFormat::s16, -1.0f, {0x00, 0x80}},
        {SampleFormat::s16, 1.0f, {0xFF, 0x7F}},  // full scale is one step short of 1
        {SampleFormat::s16, 3.0f, {0xFF, 0x7F}},  // clipped
        {SampleFormat::s32, -0.5f, {0x00, 0x00, 0x00, 0xC0}},
        {SampleFormat::s24in3, -0.5f, {0x00, 0x00, 0xC0}},
        {SampleFormat::s24in3, 0.25f, {0x00, 0x00, 0x20}},
        {SampleFormat::s24in4, -0.5f, {0x00, 0x00, 0xC0, 0xFF}},
        {SampleFormat::s24in4, 0.25f, {0x00, 0x00, 0x20, 0x00}},
        {SampleFormat::u8, 0.0f, {0x80}},
        {SampleFormat::u8, -1.0f, {0x00}},
        {SampleFormat::u8, 0.5f, {0xC0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.value, c.format), c.bytes)
            << static_cast<int>(c.format) << " " << c.value;
        // A clipped 3.0 can only decode to about full scale, 32767/32768, so it is compared with
        // 1.
        const float back = c.value > 1 ? 1.0f : c.value;
        EXPECT_NEAR(tu::decodeSample(c.bytes.data(), c.format), back, 1.0 / 128)
            << static_cast<int>(c.format) << " " << c.value;
    }
}

TEST(SampleFormat, ValuesComeBackWithinOneStep) {
    const struct {
        SampleFormat format;
        // For s32 the bound is far above its own step of 1/2^31, leaving room for float rounding.
        double step;
    } formats[] = {{SampleFormat::float32, 1e-7},
                   {SampleFormat::s16, 1.0 / 32768},
                   {SampleFormat::s32, 1e-7},
                   {SampleFormat::s24in3, 1.0 / 8388608},
                   {SampleFormat::s24in4, 1.0 / 8388608},
                   {SampleFormat::u8, 1.0 / 128}};
    for (const auto& f : formats) {
        // In u8, 0.999 scales to about 127.9 but the top code holds 127, so it returns as 127/128,
        // still within a step.
        for (const float v : {-1.0f, -0.7071f, -0.001f, 0.0f, 0.3f, 0.999f}) {
            const Bytes bytes = encoded(v, f.format);
            EXPECT_NEAR(tu::decodeSample(bytes.data(), f.format), v, f.step)
                << static_cast<int>(f.format) << " " << v;
        }
    }
}

}  // namespace
