// The channel simulator that the modem is measured with: how its stations key (stop lengths,
// pauses, typing, sender rates, overs) and what its channel does to the tones.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "scene.h"
#include "station_text.h"
#include "tu/tone_correlator.h"

namespace {

constexpr int rate = 8000;

// The start of each code, in bits of the sender from the first.
std::vector<double> startBits(const channel::Transmission& t, double baud) {
    std::vector<double> out;
    for (const auto& k : t.keyed)
        out.push_back(static_cast<double>(k.startSample - t.keyed[0].startSample) * baud / rate);
    return out;
}

TEST(ChannelSimulator, KeysEachStopLengthPauseAndRate) {
    struct Case {
        double baud, stopBits, stopBitsMax, gapBits, gapBitsMax;
        double shortest, longest;  // from one start bit to the next, bits
    };
    const Case cases[] = {
        {45.45, 1, 0, 0, 0, 7, 7},        {45.45, 1.42, 0, 0, 0, 7.42, 7.42},
        {47.0, 2, 0, 0, 0, 8, 8},         {110, 2, 0, 0, 0, 11, 11},
        {45.45, 0.8, 1, 0, 0, 6.8, 7},     // a sloppy sender
        {45.45, 1.5, 0, 0.5, 5, 8, 12.5},  // pauses
    };
    const std::vector<std::uint8_t> codes(200, 0x15);
    for (const Case& c : cases) {
        channel::SignalSettings s;
        s.baud = c.baud;
        s.dataBits = c.baud == 110 ? 7 : 5;
        s.parity = c.baud == 110 ? pc::Parity::space : pc::Parity::none;
        s.stopBits = c.stopBits;
        s.stopBitsMax = c.stopBitsMax;
        s.gapBits = c.gapBits;
        s.gapBitsMax = c.gapBitsMax;
        const std::vector<std::vector<std::uint8_t>> overs{codes};
        const auto t = channel::afskTransmission(overs, s);
        const auto starts = startBits(t, c.baud);
        double shortest = 1e9, longest = 0;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            shortest = std::min(shortest, starts[i] - starts[i - 1]);
            longest = std::max(longest, starts[i] - starts[i - 1]);
        }
        const double sample = c.baud / rate;  // a sample, in bits
        EXPECT_NEAR(shortest, c.shortest, c.stopBitsMax + c.gapBitsMax > 0 ? 0.1 : 2 * sample)
            << c.baud << " " << c.stopBits;
        EXPECT_NEAR(longest, c.longest, c.stopBitsMax + c.gapBitsMax > 0 ? 0.1 : 2 * sample)
            << c.baud << " " << c.stopBits;
        // The frame's end: one stop bit after the data and parity bits.
        const double frame = 2 + s.dataBits + (c.baud == 110 ? 1 : 0);
        EXPECT_NEAR(
            static_cast<double>(t.keyed[0].endSample - t.keyed[0].startSample) * c.baud / rate,
            frame, 2 * sample);
    }
}

TEST(ChannelSimulator, ATypistsKeysComeTwoToFiveASecondAndShiftsGoJustBeforeTheirKey) {
    channel::SignalSettings s;
    s.keysPerSecondMin = 2;
    s.keysPerSecondMax = 5;
    const std::vector<std::vector<std::uint8_t>> overs{channel::murrayCodesOf(
        "CQ CQ DE K1ABC K1ABC 73 73 PSE K\nUR RST 599 599 NAME IS BOB QTH NR 12 BK\n")};
    const auto t = channel::afskTransmission(overs, s);
    const auto starts = startBits(t, s.baud);
    const double character = 7.5 / s.baud;
    std::size_t keys = 0;
    for (std::size_t i = 1; i < overs[0].size(); ++i) {
        const bool afterShift = overs[0][i - 1] == 0x1F || overs[0][i - 1] == 0x1B;
        const double gap = (starts[i] - starts[i - 1]) / s.baud;
        if (afterShift) {
            EXPECT_NEAR(gap, character, 0.001) << i;  // back to back with its shift
        } else {
            // From the last key's character, or its shift's: the next key comes 0.2 to 0.5 s
            // after its own key, never sooner than the line is free.
            EXPECT_GE(gap, character - 0.001) << i;
            EXPECT_LE(gap, 0.5 + character) << i;
            ++keys;
        }
    }
    const double seconds = (starts.back() - starts.front()) / s.baud;
    EXPECT_GT(static_cast<double>(keys) / seconds, 2.6);  // a mean of 0.35 s a key
    EXPECT_LT(static_cast<double>(keys) / seconds, 3.2);
}

TEST(ChannelSimulator, OversKeyTheCarrierDownBetween) {
    channel::Scene scene;
    scene.text = channel::stationText(200, 3);
    scene.overCharacters = 40;
    scene.signal.overGapSeconds = 2;
    const channel::SceneAudio made = channel::renderScene(scene);
    const auto overs = channel::oversOf(scene.text, 40);
    ASSERT_GE(overs.size(), 5u);
    for (const std::string& over : overs)
        EXPECT_LE(over.size(), 41u);
    // Each over's last code, a second of mark, then two seconds of silence before the next.
    std::size_t silentRuns = 0, run = 0;
    for (const float x : made.audio) {
        run = x == 0 ? run + 1 : 0;
        silentRuns += run == static_cast<std::size_t>(1.9 * rate);
    }
    EXPECT_EQ(silentRuns, overs.size());
    EXPECT_EQ(made.sent, [&] {
        std::string all;
        for (const auto& o : overs)
            all += channel::murrayPrintable(o);
        return all;
    }());
}

// The envelope of a tone over the last 40 ms of the audio.
double levelAt(const std::vector<float>& audio, double hz) {
    tu::ToneCorrelator c(hz, rate, 320);
    float level = 0;
    for (const float x : audio)
        level = c.push(x);
    return level;
}

std::vector<float> twoTones(double a, double b) {
    std::vector<float> out(rate);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * a * i / rate) +
                                    0.3 * std::sin(2 * std::numbers::pi * b * i / rate));
    return out;
}

TEST(ChannelSimulator, HoldsOneToneDownAndAddsCarriersAtTheirLevels) {
    channel::ChannelSettings fade;
    fade.toneFade = channel::ToneFade{2295, 20, 170};
    const auto faded = channel::passThroughChannel(twoTones(2125, 2295), rate, fade);
    EXPECT_NEAR(20 * std::log10(levelAt(faded, 2295) / 0.3), -20, 1);
    EXPECT_NEAR(20 * std::log10(levelAt(faded, 2125) / 0.3), 0, 0.5);

    channel::ChannelSettings carriers;
    carriers.carriers = {{1955, 0}, {2500, 10}};
    const std::vector<float> mark = twoTones(2125, 2125);  // one tone, amplitude 0.6
    const auto heard = channel::passThroughChannel(mark, rate, carriers);
    EXPECT_NEAR(levelAt(heard, 1955), 0.6, 0.03);
    EXPECT_NEAR(levelAt(heard, 2500), 0.6 * std::sqrt(10), 0.1);
}

TEST(ChannelSimulator, CountsTheCharactersAddedAmongTheErrors) {
    struct Case {
        const char *sent, *printed;
        std::size_t errors, added;
    };
    const Case cases[] = {
        {"ABCD", "AXBCDEE", 3, 3},  // junk before, inside and after
        {"ABCD", "ABD", 1, 0},
        {"ABCD", "AXCD", 1, 0},
        {"AB\nCD", "  AB\nCDX\n", 1, 1},  // blanks and line ends at the ends are left out
    };
    for (const Case& c : cases) {
        const auto count = channel::characterErrors(c.sent, c.printed);
        EXPECT_EQ(count.errors, c.errors) << c.printed;
        EXPECT_EQ(count.added, c.added) << c.printed;
    }
}

TEST(ChannelSimulator, ATerminalThatUnshiftsOnABlankPrintsFiguresAfterOneAsLetters) {
    // The station sends FIGS once before "599 599": after the blank such a terminal is back
    // in letters, where 5, 9 and 9 are T, O and O.
    EXPECT_EQ(channel::printedUnshiftingOnSpace(channel::murrayCodesOf("K1ABC 599 599 DE\n")),
              "K1ABC 599 TOO DE\n");
}

}  // namespace
