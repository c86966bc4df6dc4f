// The channel simulator that the modem is measured with: how its stations key (stop lengths,
// pauses, typing, sender rates, overs) and what its channel does to the tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "error_breakdown.h"
#include "scene.h"
#include "station_text.h"
#include "support/tone_correlator.h"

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
    support::ToneCorrelator c(hz, rate, 320);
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

TEST(ChannelSimulator, SplitsTheErrorsIntoSubstitutedDroppedAndAdded) {
    struct Case {
        const char *sent, *printed;
        std::size_t substituted, dropped, added;
    };
    const Case cases[] = {
        {"ABCD", "AXBCDEE", 0, 0, 3},  // junk before, inside and after
        {"ABCD", "ABD", 0, 1, 0},
        {"ABCD", "AXCD", 1, 0, 0},
        {"ABCD", "", 0, 4, 0},
        {"", "XY", 0, 0, 2},
        {"ABCDEF", "AXCEFG", 1, 1, 1},       // one of each
        {"ABCDEFGH", "ABEFGH", 0, 2, 0},     // a character's worth lost
        {"AB\nCD", "  AB\nCDX\n", 0, 0, 1},  // blanks and line ends at the ends are left out
    };
    for (const Case& c : cases) {
        const auto count = channel::characterErrors(c.sent, c.printed);
        EXPECT_EQ(count.errors, c.substituted + c.dropped + c.added) << c.printed;
        EXPECT_EQ(count.substituted(), c.substituted) << c.printed;
        EXPECT_EQ(count.dropped, c.dropped) << c.printed;
        EXPECT_EQ(count.added, c.added) << c.printed;
        // The alignment that places the errors finds as many of each kind.
        std::size_t kinds[3] = {};
        for (const channel::Edit& e : channel::characterEdits(c.sent, c.printed))
            ++kinds[static_cast<int>(e.kind)];
        EXPECT_EQ(kinds[0], c.substituted) << c.printed;
        EXPECT_EQ(kinds[1], c.dropped) << c.printed;
        EXPECT_EQ(kinds[2], c.added) << c.printed;
    }
}

TEST(ChannelSimulator, ATerminalThatUnshiftsOnABlankPrintsFiguresAfterOneAsLetters) {
    // The station sends FIGS once before "599 599": after the blank such a terminal is back
    // in letters, where 5, 9 and 9 are T, O and O.
    EXPECT_EQ(channel::printedUnshiftingOnSpace(channel::murrayCodesOf("K1ABC 599 599 DE\n")),
              "K1ABC 599 TOO DE\n");
}

TEST(ChannelSimulator, SendersShiftAroundASpaceEachTheirWay) {
    // Figures and letters meeting at spaces, and figures after figures and a space.
    const std::string text = "599 K1ABC 017 017 TEST\n";
    constexpr std::uint8_t space = 4, figs = 27, ltrs = 31;
    const auto count = [](const std::vector<std::uint8_t>& codes, std::uint8_t code) {
        return std::count(codes.begin(), codes.end(), code);
    };
    const auto ltrsAfterSpace = [&](const std::vector<std::uint8_t>& codes) {
        for (std::size_t i = 1; i < codes.size(); ++i) {
            if (codes[i - 1] == space && codes[i] == ltrs) return true;
        }
        return false;
    };
    // Keeping the case: FIGS before 599, before the 1 of K1ABC and before 017 017.
    const auto kept = channel::murrayCodesOf(text, channel::SpaceShifts::keepCase);
    EXPECT_EQ(count(kept, figs), 3);
    EXPECT_NE(channel::printedUnshiftingOnSpace(kept), text);
    // FIGS again before the second 017: a receiver that unshifts on space reads it too.
    const auto safe = channel::murrayCodesOf(text, channel::SpaceShifts::figsAfterSpace);
    EXPECT_EQ(count(safe, figs), 4);
    EXPECT_TRUE(ltrsAfterSpace(safe));
    EXPECT_EQ(channel::printedUnshiftingOnSpace(safe), text);
    // Counting on unshift-on-space: FIGS again too, and never an LTRS after a space.
    const auto counting = channel::murrayCodesOf(text, channel::SpaceShifts::countOnUnshift);
    EXPECT_EQ(count(counting, figs), 4);
    EXPECT_FALSE(ltrsAfterSpace(counting));
    EXPECT_EQ(channel::printedUnshiftingOnSpace(counting), text);
    EXPECT_LT(counting.size(), safe.size());
}

TEST(ChannelSimulator, ErrorPositionsFallOnTheCharactersSent) {
    struct Case {
        const char *sent, *printed;
        std::vector<std::size_t> positions;
    };
    const Case cases[] = {
        {"ABCD", "ABCD", {}},
        {"ABCD", "ABXD", {2}},   // substituted
        {"ABCD", "ABD", {2}},    // dropped
        {"ABCD", "AXBCD", {1}},  // added before the B
        {"ABCDEFGH", "XBCDEFG", {0, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channel::errorPositions(c.sent, c.printed), c.positions) << c.printed;
}

TEST(ChannelSimulator, PlacesATimeInItsQuarterOfTheFadeAndItsHalfOfTheCycle) {
    // 20 dB at 1 Hz read at 1000 samples a second: the peak at 0, the trough at 500.
    const channel::Qsb qsb{20, 1};
    struct Case {
        std::int64_t sample;
        std::size_t quarter;
        bool lifting;
    };
    const Case cases[] = {
        {0, 0, false},   {100, 0, false}, {200, 1, false}, {300, 2, false},
        {450, 3, false}, {550, 3, true},  {750, 2, true},  {950, 0, true},
    };
    for (const Case& c : cases) {
        const channel::FadePhase p = channel::fadePhaseAt(qsb, 1000, c.sample);
        EXPECT_EQ(p.quarter, c.quarter) << c.sample;
        EXPECT_EQ(p.lifting, c.lifting) << c.sample;
    }
}

// A steady tone through the channel: its level each `block` samples, as the mean square.
std::vector<double> blockPowers(const std::vector<float>& audio, std::size_t block) {
    std::vector<double> out;
    for (std::size_t at = 0; at + block <= audio.size(); at += block) {
        double sum = 0;
        for (std::size_t k = 0; k < block; ++k)
            sum += double{audio[at + k]} * audio[at + k];
        out.push_back(sum / static_cast<double>(block));
    }
    return out;
}

std::vector<float> tone(double hz, double seconds, int toneRate, double amplitude = 0.1) {
    std::vector<float> out(static_cast<std::size_t>(seconds * toneRate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / toneRate));
    return out;
}

TEST(ChannelSimulator, PlacesEachErrorAtTheTimeItsCharacterWasKeyed) {
    // Figures and line ends among the letters: the shifts and carriage returns print nothing.
    channel::Scene scene;
    scene.text = "CQ 599 DE K1ABC\nRST 579 BK\n";
    scene.channel.qsb = channel::Qsb{20, 0.05};
    const channel::SceneAudio made = channel::renderScene(scene);
    const std::string& sent = made.sent;
    // The first character (the peak) dropped, the "R" of RST substituted, "X" added at the end.
    const std::size_t r = sent.find('R');
    std::string printed = sent.substr(1);
    printed[r - 1] = 'T';
    printed.insert(printed.size() - 1, "X");
    const auto fade =
        channel::fadeBreakdown(sent, printed, made, scene.signal.rate, *scene.channel.qsb);
    ASSERT_TRUE(fade.has_value());
    std::size_t characters = 0, errors = 0;
    for (const auto& half : fade->bins) {
        for (const channel::FadeBin& b : half) {
            characters += b.sent;
            errors += b.substituted + b.dropped + b.added;
        }
    }
    EXPECT_EQ(characters, sent.size());
    EXPECT_EQ(errors, 3u);
    EXPECT_EQ(fade->bins[0][0].dropped, 1u);
    // R (10 in the letters) is the first code of its value.
    const auto code = std::find(made.codes.begin(), made.codes.end(), 10) - made.codes.begin();
    const channel::KeyedCode& keyed = made.keyed[static_cast<std::size_t>(code)];
    const channel::FadePhase p = channel::fadePhaseAt(*scene.channel.qsb, scene.signal.rate,
                                                      (keyed.startSample + keyed.endSample) / 2);
    EXPECT_EQ(fade->bins[p.lifting][p.quarter].substituted, 1u);
}

TEST(ChannelSimulator, FadingHasTheGaussianDopplerSpectrumOfItsSpread) {
    // A tone at a quarter of the rate, whose power over each period is the tap's |g|². With a
    // Gaussian power spectrum of deviation s (the spread 2s), |g|² correlates with itself a
    // time t later by exp(-4 pi² s² t²): 0.41 at 0.3 s for a 1 Hz spread (0.64 if the spectrum
    // were √2 narrower), and nearly nothing at 0.6 s.
    constexpr int slow = 400;
    channel::ChannelSettings settings;
    settings.fading = true;
    settings.delaySeconds = 0;
    settings.dopplerHz = 1;
    settings.seed = 5;
    const std::vector<double> p =
        blockPowers(channel::passThroughChannel(tone(100, 1200, slow), slow, settings), 4);
    double mean = 0;
    for (const double x : p)
        mean += x / static_cast<double>(p.size());
    const auto covariance = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < p.size(); ++i)
            sum += (p[i] - mean) * (p[i + lag] - mean);
        return sum / static_cast<double>(p.size() - lag);
    };
    const double variance = covariance(0);
    EXPECT_NEAR(covariance(30) / variance, std::exp(-4 * std::pow(std::numbers::pi * 0.5 * 0.3, 2)),
                0.08);
    EXPECT_NEAR(covariance(60) / variance, 0, 0.08);
}

TEST(ChannelSimulator, DriftMovesTheToneByItsRateEverySecondOnTopOfTheOffset) {
    // 10 s of 2125 Hz, 10 Hz off and drifting 2.5 Hz a second: 2160 Hz at the end, in its
    // whole amplitude, and nothing left where the offset alone would have put it.
    channel::ChannelSettings settings;
    settings.offsetHz = 10;
    settings.driftHzPerSecond = 2.5;
    const auto heard = channel::passThroughChannel(tone(2125, 10, rate), rate, settings);
    EXPECT_NEAR(levelAt(heard, 2160), 0.1, 0.005);
    EXPECT_LT(levelAt(heard, 2135), 0.01);
}

TEST(ChannelSimulator, CrashesComeAtTheirLevelLengthAndRateAndTouchNothingElse) {
    const std::vector<float> signal = tone(2125, 10, rate);
    const double signalPower = 0.1 * 0.1 / 2;
    channel::ChannelSettings one;
    one.crashes = channel::Crashes{0, 0.02, 40, {5.0}};
    const auto heard = channel::passThroughChannel(signal, rate, one);
    std::size_t changed = 0;
    double power = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (heard[i] == signal[i]) continue;
        ++changed;
        power += std::pow(double{heard[i]} - signal[i], 2);
    }
    EXPECT_EQ(changed, 160u);  // 20 ms, from 5 s on
    EXPECT_NE(heard[40000], signal[40000]);
    // Its power in 3 kHz 40 dB above the signal's (the edges take a little).
    EXPECT_NEAR(10 * std::log10(power / 160 / (signalPower * rate / 6000.0)), 40, 1);

    channel::ChannelSettings train;
    train.crashes = channel::Crashes{10, 0.001, 30, {}};
    const auto many = channel::passThroughChannel(tone(2125, 100, rate), rate, train);
    std::size_t bursts = 0;
    const std::vector<float> clean = tone(2125, 100, rate);
    for (std::size_t i = 1; i < clean.size(); ++i)
        bursts += many[i] != clean[i] && many[i - 1] == clean[i - 1];
    EXPECT_NEAR(static_cast<double>(bursts), 1000, 100);
}

TEST(ChannelSimulator, QsbSwingsTheSignalByItsDepthAndAnAgcHoldsTheLevel) {
    channel::ChannelSettings settings;
    settings.qsb = channel::Qsb{20, 0.5};
    const auto faded =
        blockPowers(channel::passThroughChannel(tone(2125, 4, rate), rate, settings), 80);
    // Peaks at 0 and 2 s, troughs at 1 and 3 s (10 ms blocks).
    EXPECT_NEAR(10 * std::log10(faded[200] / faded[0]), 0, 0.2);
    EXPECT_NEAR(10 * std::log10(faded[100] / faded[0]), -20, 0.2);
    EXPECT_NEAR(10 * std::log10(faded[150] / faded[0]), -10, 0.2);

    // A slower fade, which the AGC follows to within its release's lag.
    settings.qsb = channel::Qsb{20, 0.1};
    settings.agc = channel::Agc{};
    const auto held =
        blockPowers(channel::passThroughChannel(tone(2125, 12, rate), rate, settings), 80);
    for (const std::size_t at : {250, 500, 750, 1000})
        EXPECT_NEAR(10 * std::log10(held[at] / 0.01), 0, 1.5) << at;
}

TEST(ChannelSimulator, AStereoSceneCarriesTheSignalInItsChannelAndNoiseInTheOther) {
    channel::Scene scene;
    scene.text = "RYRYRY\n";
    scene.channel.snrDb = 10;
    const channel::SceneAudio mono = channel::renderScene(scene);
    for (const auto channels :
         {channel::Channels::left, channel::Channels::right, channel::Channels::both}) {
        scene.channels = channels;
        const channel::SceneAudio made = channel::renderScene(scene);
        ASSERT_EQ(made.channels, 2);
        ASSERT_EQ(made.audio.size(), 2 * mono.audio.size());
        double power[2] = {};
        bool same = true;
        for (std::size_t i = 0; i < mono.audio.size(); ++i) {
            for (std::size_t c = 0; c < 2; ++c)
                power[c] += std::pow(made.audio[2 * i + c], 2);
            same = same && made.audio[2 * i] == made.audio[2 * i + 1];
        }
        EXPECT_EQ(same, channels == channel::Channels::both);
        // Noise alone, 10 dB in 3 kHz below the signal, in the other channel.
        if (channels != channel::Channels::both) {
            const double noise = 0.1 * rate / 6000.0;
            const bool left = channels == channel::Channels::left;
            EXPECT_NEAR(10 * std::log10(power[left ? 0 : 1] / power[left ? 1 : 0]),
                        10 * std::log10((1 + noise) / noise), 0.5);
        }
    }
}

}  // namespace
