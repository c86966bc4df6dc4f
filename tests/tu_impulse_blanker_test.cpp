// The impulse blanker on synthetic baseband: a tone in noise with crashes, a carrier keyed up,
// noise alone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "tu/impulse_blanker.h"

namespace {

constexpr double rate = 1000;
using Sample = std::complex<float>;

// A tone of unit power with complex noise `snrDb` below it.
std::vector<Sample> toneInNoise(std::size_t n, double snrDb, unsigned seed) {
    std::mt19937 random(seed);
    const double sigma = std::sqrt(std::pow(10.0, -snrDb / 10) / 2);
    std::normal_distribution<double> gauss(0, sigma);
    std::vector<Sample> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2 * 3.14159265 * 85 * static_cast<double>(i) / rate;
        out[i] = {static_cast<float>(std::cos(phase) + gauss(random)),
                  static_cast<float>(std::sin(phase) + gauss(random))};
    }
    return out;
}

// Adds a crash of noise `db` above the tone, `seconds` long, from sample `at`.
void addCrash(std::vector<Sample>& x, std::size_t at, double seconds, double db, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, std::sqrt(std::pow(10.0, db / 10) / 2));
    const auto n = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = at; i < at + n && i < x.size(); ++i)
        x[i] += Sample(static_cast<float>(gauss(random)), static_cast<float>(gauss(random)));
}

// Adds three 20 ms crashes 20 dB over the tone, a second apart from 2.5 s on, and gives how
// many samples from 2 s on the blanker silences: whether it still blanks after what came before.
int blankedOfLaterCrashes(std::vector<Sample>& x) {
    for (const std::size_t at : {2500, 3500, 4500})
        addCrash(x, at, 0.020, 20, static_cast<unsigned>(at));
    tu::ImpulseBlanker blanker;
    blanker.setRate(rate);
    int blanked = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        blanked += blanker.pass(x[i]) == Sample(0) && i >= 2000;
    return blanked;
}

TEST(ImpulseBlanker, SilencesCrashesAndPassesTheRestUntouched) {
    struct Case {
        double seconds, db;
    };
    const Case cases[] = {{0.005, 60}, {0.005, 30}, {0.020, 20}, {0.001, 40}};
    for (const Case& c : cases) {
        std::vector<Sample> x = toneInNoise(3000, 10, 1);
        const std::vector<Sample> clean = x;
        addCrash(x, 2000, c.seconds, c.db, 2);
        tu::ImpulseBlanker blanker;
        blanker.setRate(rate);
        double floorBefore = 0, leftOver = 0;
        int blanked = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i == 2000) floorBefore = blanker.floorPower();
            const Sample y = blanker.pass(x[i]);
            if (y == Sample(0)) {
                ++blanked;
            } else {
                EXPECT_EQ(y, x[i]) << i;
                leftOver += std::norm(y - clean[i]);
            }
        }
        // The crash's energy that passes is no more than a bit of the tone's noise; what is
        // blanked is the crash and a few milliseconds after it.
        const double crashSamples = c.seconds * rate;
        EXPECT_LT(leftOver, 0.1 * 3000 * 0.1 + 1) << c.db;
        EXPECT_GE(blanked, crashSamples * 0.6) << c.db;
        EXPECT_LE(blanked, crashSamples + 8) << c.db;
        // Nor does it move the floor the blanker keeps.
        EXPECT_NEAR(10 * std::log10(blanker.floorPower() / floorBefore), 0, 1) << c.db;
    }
}

TEST(ImpulseBlanker, TakesARiseLongerThanACrashAsTheNewFloor) {
    // Silence, then a carrier keyed up 40 dB over it: blanked no longer than a crash lasts.
    std::vector<Sample> x = toneInNoise(2000, 0, 3);
    for (std::size_t i = 0; i < 1000; ++i)
        x[i] *= 0.01f;
    tu::ImpulseBlanker blanker;
    blanker.setRate(rate);
    int blanked = 0;
    for (const Sample s : x)
        blanked += blanker.pass(s) == Sample(0);
    EXPECT_LE(blanked, 0.05 * rate + 5);
    EXPECT_GT(10 * std::log10(blanker.floorPower()), -10);
}

TEST(ImpulseBlanker, BlanksCrashesAgainAfterCrashesInARow) {
    // Crashes in a row, 70 ms of them, pass as a rise longer than a crash; the floor does not
    // follow them up, and the crashes a second later are blanked all the same.
    std::vector<Sample> x = toneInNoise(5000, 10, 6);
    addCrash(x, 1000, 0.070, 20, 1);
    EXPECT_GE(blankedOfLaterCrashes(x), 3 * 20 * 0.6);
}

TEST(ImpulseBlanker, BlanksCrashesAgainAfterACarrierRoseWithACrashInItsFirstMilliseconds) {
    // A carrier keyed up 30 dB out of noise, a crash 20 dB over it 10 ms later: the rise, crash
    // and all, is taken for the new floor; the floor follows the carrier's level, not the
    // crash's, and the crashes after are blanked.
    std::vector<Sample> x = toneInNoise(5000, 10, 7);
    for (std::size_t i = 0; i < 1000; ++i)
        x[i] *= 0.03f;
    addCrash(x, 1010, 0.020, 20, 1);
    EXPECT_GE(blankedOfLaterCrashes(x), 3 * 20 * 0.6);
}

TEST(ImpulseBlanker, PassesEachCarrierOutOfDigitalSilenceWhole) {
    // A recording made by software: zeros, then over after over with zeros between, each over
    // long enough for the floor to reach its level. A carrier comes up at once from its first
    // sample, or over a few samples as the decimator ahead of the blanker ramps it up.
    const std::vector<float> rises[] = {{}, {1e-4f, 0.03f, 0.3f}};
    for (const auto& rise : rises) {
        std::vector<Sample> x;
        for (unsigned over = 0; over < 3; ++over) {
            x.resize(x.size() + 1000 + 1000 * over, 0);
            const std::vector<Sample> tone = toneInNoise(3000, 40, 5 + over);
            for (std::size_t i = 0; i < tone.size(); ++i)
                x.push_back(tone[i] * (i < rise.size() ? rise[i] : 1.0f));
        }
        tu::ImpulseBlanker blanker;
        blanker.setRate(rate);
        int changed = 0;
        for (const Sample s : x)
            changed += blanker.pass(s) != s;
        EXPECT_EQ(changed, 0) << rise.size();
    }
}

TEST(ImpulseBlanker, LeavesNoiseAloneAlmostWhole) {
    std::mt19937 random(4);
    std::normal_distribution<float> gauss(0, 1);
    tu::ImpulseBlanker blanker;
    blanker.setRate(rate);
    int blanked = 0;
    for (int i = 0; i < 20000; ++i)
        blanked += blanker.pass({gauss(random), gauss(random)}) == Sample(0);
    EXPECT_LT(blanked, 20000 / 100);
}

}  // namespace
