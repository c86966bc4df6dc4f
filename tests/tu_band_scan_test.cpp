// The band scan behind the hint that a signal is heard off the receiver's tones: a keyed pair
// is found where it is, at each shift, and neither a lone carrier nor noise counts as one.
#include "tu/band_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "afsk_signal.h"

namespace {

// The scan's looks at ten a second of `audio` with noise added, as the tuning feed takes them.
std::optional<tu::BandScan::Pair> scanned(std::vector<float> audio, double noiseRms = 0.02) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(noiseRms));
    for (float& sample : audio)
        sample += noise(random);
    tu::InputMonitor monitor(std::make_unique<tu::SampleBuffer>(std::move(audio)));
    tu::BandScan scan;
    std::vector<float> tenth(800);
    while (monitor.read(tenth) == tenth.size())
        scan.look(monitor);
    return scan.heard();
}

std::vector<float> keyed(double markHz, double shiftHz) {
    channel::SignalSettings signal;
    signal.markHz = markHz;
    signal.shiftHz = shiftHz;
    signal.leadSeconds = 0.2;
    std::vector<std::uint8_t> ry;
    for (int i = 0; i < 20; ++i)
        ry.insert(ry.end(), {0x0A, 0x15});  // R Y
    std::vector<float> audio = channel::afskSignal(ry, signal);
    for (float& sample : audio)
        sample *= 0.3f;
    return audio;
}

TEST(BandScan, AKeyedPairIsFoundWhereItIsAtEachShift) {
    const struct {
        double markHz, shiftHz;
    } cases[] = {{1500, 170}, {2125, 170}, {1000, 425}, {800, 850}};
    for (const auto& c : cases) {
        const auto heard = scanned(keyed(c.markHz, c.shiftHz));
        ASSERT_TRUE(heard.has_value()) << c.markHz << "/" << c.shiftHz;
        EXPECT_NEAR(heard->lowHz, c.markHz, 10) << c.markHz << "/" << c.shiftHz;
        EXPECT_EQ(heard->shiftHz, c.shiftHz) << c.markHz;
    }
}

TEST(BandScan, NeitherALoneCarrierNorNoiseIsAPair) {
    std::vector<float> carrier(8000 * 3);
    for (std::size_t i = 0; i < carrier.size(); ++i)
        carrier[i] = static_cast<float>(
            0.3 * std::sin(2 * std::numbers::pi * 1500 * static_cast<double>(i) / 8000));
    EXPECT_FALSE(scanned(carrier).has_value());
    EXPECT_FALSE(scanned(std::vector<float>(8000 * 3)).has_value());
    // A weak signal deep in the noise is not claimed either.
    EXPECT_FALSE(scanned(keyed(1500, 170), 1.0).has_value());
}

}  // namespace
