// The input as the tuning indicator sees it: a tone's level, and where it lies in the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "tu/input_monitor.h"

namespace {

tu::InputMonitor monitorOf(double hz, double amplitude) {
    std::vector<float> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 8000));
    tu::InputMonitor monitor(std::make_unique<tu::SampleBuffer>(std::move(samples)));
    std::vector<float> block(160);
    while (!monitor.ended())
        monitor.read(block);
    return monitor;
}

TEST(InputMonitor, ATonesLevelInDecibelsOfFullScale) {
    const tu::InputMonitor monitor = monitorOf(2200, 0.5);
    EXPECT_NEAR(monitor.levelDb(2200), -6.0, 0.5);
    EXPECT_LT(monitor.levelDb(2125), -20.0);  // 75 Hz away
    EXPECT_LT(monitor.levelDb(2400), -50.0);
}

TEST(InputMonitor, ASignalOffTheTonesShowsWhereItIs) {
    // 100 Hz above a 2125 Hz mark: the band's strongest bin is the signal's, not the mark's.
    const tu::InputMonitor monitor = monitorOf(2225, 0.1);
    std::vector<float> band(40);
    monitor.spectrum(1875, 2545, band);
    const auto strongest = std::ranges::max_element(band) - band.begin();
    EXPECT_EQ(strongest, static_cast<long>((2225 - 1875) / (670.0 / 40)));
    EXPECT_NEAR(band[static_cast<std::size_t>(strongest)], -20.0, 1.5);
}

TEST(InputMonitor, LostSamplesAreSilence) {
    tu::InputMonitor monitor = monitorOf(2200, 0.5);
    EXPECT_EQ(monitor.takeLost(), 0);
    EXPECT_GT(monitor.levelDb(2200), -7.0);
}

}  // namespace
