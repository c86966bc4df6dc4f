// The receiver's stages after the tone filters, each on small synthetic filter outputs: the
// frame fit, the grid of a regular stream, the rate estimator, the stream timing loop, the level
// tracker, the signal gate, the start finder, the carrier's rise and fall, the character decision,
// and the sender's stops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tu/carrier_onset.h"
#include "tu/character_decider.h"
#include "tu/fade_trough.h"
#include "tu/frame.h"
#include "tu/frame_fit.h"
#include "tu/grid_fit.h"
#include "tu/level_tracker.h"
#include "tu/rate_estimator.h"
#include "tu/signal_gate.h"
#include "tu/start_finder.h"
#include "tu/stop_lengths.h"
#include "tu/stream_timing_loop.h"
#include "tu/tone_history.h"

namespace {

constexpr int bit = 22;  // output samples a bit: 45.45 baud at 1000 samples a second
const tu::Frame murray{45.45, 5, pc::Parity::none, 3};

// The line keyed with `codes` (5 bits, 1.5 stop bits) after `lead` samples of mark: true for
// mark, one entry an output sample.
std::vector<bool> keyed(const std::vector<int>& codes, int lead, int tail = 200) {
    std::vector<bool> line(static_cast<std::size_t>(lead), true);
    const auto put = [&](bool mark, int samples) { line.insert(line.end(), samples, mark); };
    for (const int code : codes) {
        put(false, bit);
        for (int b = 0; b < 5; ++b)
            put((code >> b & 1) != 0, bit);
        put(true, bit + bit / 2);
    }
    put(true, tail);
    return line;
}

// A static crash as the filters see it: while it lasts, this many times the tones' amplitude in
// each filter, the pair's and the reference filters alike (it spreads over the band).
struct Crash {
    std::size_t at = 0, samples = 5;
    double overTone = 0;
};

struct Channel {
    float mark = 1, space = 1;  // the tones' amplitudes
    double noise = 1e-4;        // the noise power in one filter
    unsigned seed = 1;
    // The carrier is on over these samples of the line only; noise alone elsewhere.
    std::size_t carrierOn = 0, carrierOff = SIZE_MAX;
};

// Samples of the line that the impulse blanker silenced ahead of the filters (a crash there).
struct Blanked {
    std::size_t at = 0, samples = 0;
};

// What changes on the channel as it goes: the tones' gain at each sample (QSB), a crash, or a
// crash the blanker took out.
struct Disturbance {
    std::function<double(std::size_t)> gain;
    std::optional<Crash> crash;
    std::optional<Blanked> blanked;
};

// The matched filters' output for `samples` samples whose tones' amplitudes `tonesAt(n)` gives:
// each filter's envelope with the noise in it, and the reference filters' noise beside the pair.
template <typename TonesAt>
std::vector<tu::ToneSample> heard(std::size_t samples, const TonesAt& tonesAt, double noisePower,
                                  unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, std::sqrt(noisePower / 2));
    const auto envelope = [&](double amplitude) {
        const double re = amplitude + gauss(random), im = gauss(random);
        return static_cast<float>(std::hypot(re, im));
    };
    const auto noise = [&] {
        const double re = gauss(random), im = gauss(random);
        return static_cast<float>(re * re + im * im);
    };
    std::vector<tu::ToneSample> out;
    for (std::size_t n = 0; n < samples; ++n) {
        const auto [mark, space] = tonesAt(n);
        tu::ToneSample s;
        s.mark = envelope(mark);
        s.space = envelope(space);
        s.noiseBelow = noise();
        s.noiseAbove = noise();
        s.standsAlone = 10;
        out.push_back(s);
    }
    return out;
}

tu::ToneHistory historyOf(const std::vector<tu::ToneSample>& samples) {
    tu::ToneHistory history;
    for (const tu::ToneSample& s : samples)
        history.append(s);
    return history;
}

// The matched filters' output for that line: each filter's envelope over the bit that ends at
// each sample, with the noise in it, and the reference filters' noise beside the pair.
tu::ToneHistory historyOf(const std::vector<bool>& line, const Channel& c,
                          const Disturbance& d = {}) {
    std::mt19937 random(c.seed);
    std::normal_distribution<double> gauss(0, std::sqrt(c.noise / 2));
    tu::ToneHistory history;
    for (std::size_t n = 0; n < line.size(); ++n) {
        // (the line idled at mark before it begins)
        double markShare = 0, spaceShare = 0;
        for (int k = static_cast<int>(n) + 1 - bit; k <= static_cast<int>(n); ++k) {
            const bool on = k < 0 ? c.carrierOn == 0
                                  : static_cast<std::size_t>(k) >= c.carrierOn &&
                                        static_cast<std::size_t>(k) < c.carrierOff;
            const bool mark = k < 0 || line[static_cast<std::size_t>(k)];
            const bool silenced = d.blanked && k >= 0 &&
                                  static_cast<std::size_t>(k) >= d.blanked->at &&
                                  static_cast<std::size_t>(k) < d.blanked->at + d.blanked->samples;
            (mark ? markShare : spaceShare) += on && !silenced ? 1.0 / bit : 0;
        }
        // (a filter integrates over a bit: a crash is in it for the part of the bit it fills)
        double crash = 0;
        if (d.crash) {
            for (int k = static_cast<int>(n) + 1 - bit; k <= static_cast<int>(n); ++k)
                if (k >= 0 && static_cast<std::size_t>(k) >= d.crash->at &&
                    static_cast<std::size_t>(k) < d.crash->at + d.crash->samples)
                    crash += d.crash->overTone * c.mark / bit;
        }
        const double gain = d.gain ? d.gain(n) : 1;
        const auto envelope = [&](double amplitude) {
            const double re = gain * amplitude + crash + gauss(random), im = gauss(random);
            return static_cast<float>(std::hypot(re, im));
        };
        tu::ToneSample s;
        s.mark = envelope(c.mark * markShare);
        s.space = envelope(c.space * spaceShare);
        const auto noise = [&] {
            const double re = crash + gauss(random), im = gauss(random);
            return static_cast<float>(re * re + im * im);
        };
        s.noiseBelow = noise();
        s.noiseAbove = noise();
        s.standsAlone = 10;
        history.append(s);
    }
    return history;
}

TEST(FrameFit, FindsACharactersStartFromAGuessHalfABitOff) {
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001};
    const int lead = 300;
    const tu::ToneHistory history = historyOf(keyed(codes, lead), {1, 1, 1e-3});
    const tu::FrameFit fit(murray);
    const tu::ToneLevels even{1, 1};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const double start = lead + static_cast<double>(i) * 7.5 * bit;
        for (const double off : {-bit / 2.0, -3.0, 0.0, 4.5, bit / 2.0}) {
            const tu::Fit best = fit.best(history, start + off, start + off - bit / 2.0,
                                          start + off + bit / 2.0, bit, even, false);
            EXPECT_NEAR(best.start, start, 1.0) << i << " " << off;
        }
    }
}

TEST(FrameFit, TimesACharacterWithAFadedToneByTheLevels) {
    // The space tone 20 dB down: read with the levels, the character is timed where it is; the
    // plain comparison takes windows with some mark in them for clearer space bits.
    const std::vector<int> codes{0b00100, 0b11011};
    const tu::ToneHistory history = historyOf(keyed(codes, 300), {1, 0.1f, 1e-3});
    const tu::FrameFit fit(murray);
    const tu::ToneLevels levels{1, 0.1f};
    const tu::Fit corrected = fit.best(history, 305, 294, 316, bit, levels, true);
    const tu::Fit plain = fit.best(history, 305, 294, 316, bit, levels, false);
    EXPECT_NEAR(corrected.start, 300, 1.0);
    EXPECT_GT(std::abs(plain.start - 300), 3);
}

TEST(GridFit, PlacesACharacterInAFadesNoiseOnTheGridOfTheClearOnesAfterIt) {
    // A regular stream whose first character is 30 dB down in the noise, the rest clear: from a
    // start a bit or more off (a start bit taken from a data bit in the fade), the grid of the
    // characters after it puts the first where it is.
    const std::vector<int> codes{0b10110, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111, 0b11000};
    const int lead = 300;
    const double period = 7.5 * bit;
    Disturbance fade;
    fade.gain = [&](std::size_t n) { return n < lead + period ? 0.0316 : 1.0; };
    const tu::ToneHistory history = historyOf(keyed(codes, lead), {1, 1, 1e-3}, fade);
    const tu::GridFit grid(tu::FrameFit(murray), 4);
    const tu::ToneLevels even{1, 1};
    ASSERT_LT(grid.reach(lead, period, bit), static_cast<double>(history.end()));
    for (const double offBits : {1.0, -1.0, 2.5, -3.5, 3.0}) {
        const tu::GridFit::Choice choice =
            grid.best(history, lead + offBits * bit, period, bit, even, false);
        EXPECT_NEAR(choice.start, lead, bit / 4.0) << offBits;
        EXPECT_GT(choice.gain, 1) << offBits;  // more than a clean bit's metric
        EXPECT_TRUE(grid.holds(history, choice.start, period, bit, even, false)) << offBits;
    }
    // Where it is already, no other grid fits better.
    const tu::GridFit::Choice there = grid.best(history, lead, period, bit, even, false);
    EXPECT_EQ(there.start, lead);
    EXPECT_EQ(there.gain, 0);
}

TEST(GridFit, FindsNoGridInASenderThatPausesBetweenCharacters) {
    // The same characters with 0.5 to 5 bits of mark between them: the characters after the
    // first do not come a period apart, whatever the stops before them.
    const std::vector<int> codes{0b10110, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const double gaps[] = {4.0, 0.5, 2.0, 5.0, 1.5};
    const int lead = 300;
    std::vector<bool> line;
    double start = lead;
    std::vector<double> starts;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        starts.push_back(start);
        const std::vector<bool> one = keyed({codes[i]}, 0, 0);
        line.resize(static_cast<std::size_t>(start), true);
        line.insert(line.end(), one.begin(), one.end());
        start = static_cast<double>(line.size()) + (i < std::size(gaps) ? gaps[i] * bit : 0);
    }
    line.resize(line.size() + 400, true);
    const tu::ToneHistory history = historyOf(line, {1, 1, 1e-3});
    const tu::GridFit grid(tu::FrameFit(murray), 4);
    const tu::ToneLevels even{1, 1};
    const double period = 7.5 * bit;
    ASSERT_LT(grid.reach(starts[0], period, bit), static_cast<double>(history.end()));
    EXPECT_FALSE(grid.holds(history, starts[0], period, bit, even, false));
}

TEST(RateEstimator, FindsTheSendersRateAndHoldsItWithinAnOver) {
    tu::RateEstimator rates;
    rates.setFrame(murray);
    double peak = 1.01;
    const auto fitUnder = [&](double scale) {
        return tu::Fit{0, 10 - 1e4 * (scale - peak) * (scale - peak)};
    };
    double scale = 0;
    for (int i = 0; i < 30; ++i) {
        rates.fit(fitUnder, scale);
        rates.learn();
    }
    EXPECT_NEAR(scale, 1.01, 0.003);
    // Once settled, a character that fits another rate far away does not move it there.
    peak = 0.96;
    rates.fit(fitUnder, scale);
    EXPECT_NEAR(scale, 1.01, 0.02);
    // A new over finds it afresh.
    rates.forget();
    rates.fit(fitUnder, scale);
    EXPECT_NEAR(scale, 0.96, 0.003);
}

TEST(StreamTimingLoop, LocksOnARegularSendersPeriodAndPhase) {
    struct Case {
        double bandwidth, damping;
        int characters;  // within which it has locked
    };
    const Case cases[] = {{0.05, 0.707, 200}, {0.1, 0.8, 80}, {0.2, 1.0, 50}};
    for (const Case& c : cases) {
        tu::StreamTimingLoop loop(c.bandwidth, c.damping);
        const double period = 165.3;  // the sender's
        loop.lock(167.0);             // as its first stops gave it
        std::mt19937 random(3);
        std::normal_distribution<double> wander(0, 1.0);  // a start found in noise
        double start = 0, sent = 0, worstLate = 0;
        for (int k = 0; k < 2 * c.characters; ++k) {
            sent += period;
            start = loop.correct(start + *loop.period(), sent + wander(random));
            if (k >= c.characters) worstLate = std::max(worstLate, std::abs(start - sent));
        }
        EXPECT_NEAR(*loop.period(), period, 0.1) << c.bandwidth;
        // Locked, the start it gives wavers less than a start found alone.
        EXPECT_LT(worstLate, 2.0) << c.bandwidth;
    }
}

TEST(StreamTimingLoop, TakesPartOfEachErrorAndKeepsItsPeriodUntilUnlocked) {
    tu::StreamTimingLoop loop(0.1, 0.8);
    EXPECT_FALSE(loop.period());
    loop.lock(100);
    loop.lock(120);  // a locked loop keeps its own
    EXPECT_EQ(*loop.period(), 100);
    const double start = loop.correct(1000, 1010);
    EXPECT_GT(start, 1000);
    EXPECT_LT(start, 1005);
    EXPECT_GT(*loop.period(), 100);
    EXPECT_LT(*loop.period(), 101);
    loop.unlock();
    EXPECT_FALSE(loop.period());
}

TEST(LevelTracker, EstimatesEachTonesLevelAndAveragesThemOverTheOver) {
    // One character after idle mark, its space tone 20 dB down.
    const tu::ToneHistory history = historyOf(keyed({0b10101}, 300), {0.8f, 0.08f, 1e-4});
    tu::LevelTracker tracker(4, 3);
    tracker.setFrame(murray);
    const tu::ToneLevels own = tracker.around(history, 300, bit);
    EXPECT_NEAR(own.mark, 0.8, 0.05);
    EXPECT_NEAR(own.space, 0.08, 0.02);
    EXPECT_LT(own.variation, 0.1);
    EXPECT_NEAR(own.noise, 1e-4, 5e-5);
    // Without an over, the character's own; the first character sets the over's.
    EXPECT_EQ(tracker.blended(own, 0.5f).mark, own.mark);
    tracker.follow({1.0f, 0.1f});
    EXPECT_NEAR(tracker.blended({0.6f, 0.1f}, 0.5f).mark, 0.8, 1e-6);
    tracker.follow({0.6f, 0.1f});
    EXPECT_GT(tracker.over().mark, 0.6);
    EXPECT_LT(tracker.over().mark, 1.0);
    tracker.forget();
    EXPECT_FALSE(tracker.known());
}

double decibels(double level, double truth) {
    return 20 * std::log10(level / truth);
}

// The characters of `codes` each start 7.5 bits after the last, from `lead`.
double startOf(int character, int lead) {
    return lead + character * 7.5 * bit;
}

TEST(LevelTracker, AStaticCrashMovesNeitherTonesLevelByMoreThanADecibel) {
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const int lead = 300;
    const Channel clear{1, 0.3f, 1e-4};
    const double start = startOf(3, lead);
    tu::LevelTracker reference(4, 3);
    reference.setFrame(murray);
    const tu::ToneLevels truth = reference.around(historyOf(keyed(codes, lead), clear), start, bit);
    // 5 ms crashes 40 and 60 dB over the mark, from the bits before the character to its end,
    // at each point of a bit.
    for (const double db : {40.0, 60.0}) {
        for (int at = -4 * bit; at < 8 * bit; at += 3) {
            const Crash crash{static_cast<std::size_t>(start + at), 5, std::pow(10, db / 20)};
            const tu::ToneHistory history = historyOf(keyed(codes, lead), clear, {{}, crash, {}});
            tu::LevelTracker tracker(4, 3);
            tracker.setFrame(murray);
            for (int k = 0; k < 3; ++k)
                tracker.follow(tracker.around(history, startOf(k, lead), bit));
            const tu::ToneLevels hit = tracker.around(history, start, bit);
            tracker.follow(hit);
            EXPECT_NEAR(decibels(hit.mark, truth.mark), 0, 1) << db << " dB at " << at;
            EXPECT_NEAR(decibels(hit.space, truth.space), 0, 1) << db << " dB at " << at;
            EXPECT_NEAR(decibels(tracker.over().mark, truth.mark), 0, 1) << db << " dB at " << at;
            EXPECT_NEAR(decibels(tracker.over().space, truth.space), 0, 1) << db << " dB at " << at;
        }
    }
}

TEST(LevelTracker, FollowsQsbAndIsBackWithinACharacterOfADeepFadesEnd) {
    std::vector<int> codes;
    constexpr int characters = 80;
    for (int k = 0; k < characters; ++k)
        codes.push_back((k * 11 + 5) % 32);
    const int lead = 300;
    const auto character = static_cast<std::size_t>(7.5 * bit);
    struct Case {
        const char* what;
        std::function<double(std::size_t)> gain;
        int firstChecked, lastChecked;  // the characters whose levels are held to the truth
        int overFrom;                   // and from which the over's are
        double withinDb;
    };
    // 30 dB down over characters 10-19, in one step down and one up: within a character of its
    // end a character's own levels are back, and the over's within seven (they follow over 3.5).
    // A slow QSB, 10 dB deep at 0.1 Hz (60 characters), followed character by character.
    const auto fadeEnd = lead + 20 * character;
    const Case cases[] = {
        {"a deep fade's end",
         [&](std::size_t n) { return n >= lead + 10 * character && n < fadeEnd ? 0.0316 : 1; }, 21,
         characters - 1, 27, 2},
        {"slow QSB",
         [&](std::size_t n) {
             const double phase = 2 * std::numbers::pi * (static_cast<double>(n) - lead) /
                                  (60.0 * static_cast<double>(character));
             return std::pow(10, -5 * (1 - std::cos(phase)) / 20);
         },
         2, characters - 1, 2, 2},
    };
    // The levels on the channel without the fading, to which the gain is applied.
    const tu::ToneHistory steady = historyOf(keyed(codes, lead), {1, 1, 1e-4});
    for (const Case& c : cases) {
        const tu::ToneHistory history =
            historyOf(keyed(codes, lead), {1, 1, 1e-4}, {c.gain, {}, {}});
        tu::LevelTracker tracker(4, 3), reference(4, 3);
        tracker.setFrame(murray);
        reference.setFrame(murray);
        for (int k = 0; k < characters; ++k) {
            const tu::ToneLevels own = tracker.around(history, startOf(k, lead), bit);
            const tu::ToneLevels clear = reference.around(steady, startOf(k, lead), bit);
            tracker.follow(own);
            reference.follow(clear);
            if (k < c.firstChecked || k > c.lastChecked) continue;
            // (the gain at the character's middle)
            const double gain = c.gain(static_cast<std::size_t>(startOf(k, lead) + 3.5 * bit));
            const std::string where = std::string(c.what) + ", character " + std::to_string(k);
            EXPECT_NEAR(decibels(own.mark, gain * clear.mark), 0, c.withinDb) << where;
            EXPECT_NEAR(decibels(own.space, gain * clear.space), 0, c.withinDb) << where;
            if (k < c.overFrom) continue;
            const tu::ToneLevels& over = tracker.over();
            EXPECT_NEAR(decibels(over.mark, gain * reference.over().mark), 0, c.withinDb) << where;
            EXPECT_NEAR(decibels(over.space, gain * reference.over().space), 0, c.withinDb)
                << where;
        }
    }
}

TEST(SignalGate, OpensOnAKeyedPairAndStaysShutOnNoiseCarriersOneToneAndTonesThatMoveTogether) {
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const std::vector<bool> line = keyed(codes, 300);
    const double start = 300 + 2 * 7.5 * bit;
    const double noise = 1e-4;  // in one filter
    const auto amplitude = [&](double snrDb) {
        return std::sqrt(noise * std::pow(10, snrDb / 10));
    };
    const auto keyedAt = [&](double snrDb) {
        const auto a = static_cast<float>(amplitude(snrDb));
        return historyOf(line, {a, a, noise, 3});
    };
    const auto steady = [&](double mark, double space) {
        return historyOf(heard(
            line.size(),
            [&](std::size_t) {
                return std::pair{mark, space};
            },
            noise, 4));
    };
    const double loud = amplitude(20);
    const struct {
        const char* what;
        tu::ToneHistory history;
        bool open;
        double snrDb;  // where open, as the gate should measure it
    } cases[] = {
        {"a keyed pair 10 dB over the noise in a filter", keyedAt(10), true, 10},
        {"20 dB", keyedAt(20), true, 20},
        {"30 dB", keyedAt(30), true, 30},
        {"noise alone", steady(0, 0), false, 0},
        {"a steady carrier on the mark tone", steady(loud, 0), false, 0},
        {"a carrier between the tones, in both filters", steady(loud / 2, loud / 2), false, 0},
        {"the mark tone alone keyed on and off",
         historyOf(line, {static_cast<float>(loud), 0, noise, 5}), false, 0},
        {"both tones keyed at once and dropped together, as voice does",
         historyOf(heard(
             line.size(),
             [&](std::size_t n) {
                 const double a = (n / 30) % 2 ? loud : loud / 10;
                 return std::pair{a, a};
             },
             noise, 6)),
         false, 0},
        {"both tones under a fade common to both",
         historyOf(heard(
             line.size(),
             [&](std::size_t n) {
                 const double a = loud * (0.55 + 0.45 * std::sin(static_cast<double>(n) / 40));
                 return std::pair{a, a};
             },
             noise, 7)),
         false, 0},
    };
    // (A steady space tone is the line held at space: a break, which the decider reports.)
    for (const auto& c : cases) {
        const tu::ToneHistory& history = c.history;
        tu::SignalGate gate(tu::GateSettings{});
        gate.setFrame(murray, bit);
        const bool open =
            gate.admits(history, start, false) && gate.carries(history, start, bit, false, false);
        EXPECT_EQ(open, c.open) << c.what;
        EXPECT_EQ(gate.state().open, c.open) << c.what;
        if (c.open) {
            EXPECT_NEAR(gate.state().snrDb, c.snrDb, 2) << c.what;
            EXPECT_GT(gate.state().keying, 0.5) << c.what;
        }
    }
}

TEST(SignalGate, WithinAnOverHoldsOpenOnAFadesSlopeAndShutsOnNoiseAlone) {
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const double start = 300 + 2 * 7.5 * bit;
    const struct {
        float amplitude;  // the tones' level: 0 dB (half the pair's power) over noise alone
        bool inOver, open;
    } cases[] = {{0.01f, true, true}, {0.01f, false, false}, {0, true, false}};
    for (const auto& c : cases) {
        const tu::ToneHistory history =
            historyOf(keyed(codes, 300), {c.amplitude, c.amplitude, 1e-4});
        tu::SignalGate gate(tu::GateSettings{});
        gate.setFrame(murray, bit);
        EXPECT_EQ(gate.admits(history, start, c.inOver), c.open)
            << c.amplitude << (c.inOver ? " in an over" : " out of silence");
    }
}

TEST(SignalGate, ShutsWithinTheSpanItMeasuresOnceTheCarrierDrops) {
    // A keyed pair 20 dB over the noise in a filter, then noise alone.
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const std::vector<bool> line = keyed(codes, 300, 0);
    std::vector<bool> heardLine = line;
    heardLine.insert(heardLine.end(), 40 * bit, true);
    Channel channel{0.1f, 0.1f, 1e-4, 8};
    channel.carrierOff = line.size();
    const tu::ToneHistory all = historyOf(heardLine, channel);
    tu::ToneHistory history;
    tu::SignalGate gate(tu::GateSettings{});
    gate.setFrame(murray, bit);
    std::optional<std::size_t> shutAt;
    for (std::size_t n = 0; n < heardLine.size(); ++n) {
        history.append(all.at(static_cast<std::int64_t>(n)));
        if (n == line.size() - 1) {
            const double start = 300 + 4 * 7.5 * bit;
            ASSERT_TRUE(gate.admits(history, start, true));
            ASSERT_TRUE(gate.carries(history, start, bit, true, false));
        }
        if (n < line.size()) continue;
        gate.watch(history, true);
        if (!shutAt && !gate.state().open) shutAt = n;
    }
    // Open for as long as the signal is in the span, shut before the span (22 bits, half a
    // second at 45.45 baud) has passed since.
    ASSERT_TRUE(shutAt);
    EXPECT_GT(*shutAt, line.size() + 5 * bit);
    EXPECT_LE(*shutAt, line.size() + 23 * bit);
}

TEST(SignalGate, AFrameInTheNoiseAfterTheCarrierIsRefusedAndTheOversLastCharacterIsNot) {
    // Eight characters keyed 23 or 19 dB over the noise in a filter (at 19 dB noise alone holds
    // 2.5 % of the carrier's power); the carrier drops after the sixth, and frames found a bit
    // later each hold noise alone. Each case delivers some characters, as the decider would,
    // and asks whether the next carries the signal.
    const std::vector<int> codes{0b10101, 0b00011, 0b11110, 0b01001,
                                 0b10010, 0b00111, 0b11011, 0b01100};
    const auto startOf = [](int k) { return 300 + k * 7.5 * bit + (k < 6 ? 0 : bit); };
    const struct {
        const char* what;
        int delivered;  // characters delivered before the one asked about
        bool carries;
    } cases[] = {
        {"the over's last character before the drop", 5, true},
        {"a frame in the noise after the drop", 6, false},
        {"the next, with that frame delivered as a character", 7, false},
    };
    for (const double snrDb : {23.0, 19.0}) {
        const auto amplitude = static_cast<float>(std::sqrt(1e-4 * std::pow(10, snrDb / 10)));
        Channel channel{amplitude, amplitude, 1e-4, 9};
        channel.carrierOff = static_cast<std::size_t>(300 + 6 * 7.5 * bit);
        const tu::ToneHistory history = historyOf(keyed(codes, 300), channel);
        for (const auto& c : cases) {
            tu::SignalGate gate(tu::GateSettings{});
            gate.setFrame(murray, bit);
            for (int k = 0; k < c.delivered; ++k)
                gate.delivered(history, startOf(k), bit, k > 0);
            // (where a steady stream's start was due, as the frames after a carrier come)
            EXPECT_EQ(gate.carries(history, startOf(c.delivered), bit, true, true), c.carries)
                << c.what << ", " << snrDb << " dB";
        }
    }
}

TEST(FadeTrough, HoldsDeepInAFadeButNeverInSteadyNoiseNorLongAfterThePeak) {
    // One character every 0.165 s, each with the SNR around it.
    constexpr double character = 0.165;
    const struct {
        const char* what;
        std::function<double(int)> snrDb;  // of the k-th character
        double after;                      // seconds from the first character to the second
        int from, to;                      // the characters at which it holds
    } cases[] = {
        // From 22 dB down 3 dB a character to -8 dB and back: it holds once the SNR is more than
        // 6 dB under the peak (the third character), until it is back within 6 dB of the peak as
        // it has decayed since (the eighteenth).
        {"a fade", [](int k) { return 22 - 3.0 * std::min(k, 20 - k); }, character, 3, 18},
        // Noise that wanders 2 dB either side of 0 dB never stands 6 dB under its own peak.
        {"steady noise", [](int k) { return 2 * std::sin(k); }, character, 0, 0},
        // The peak was 20 dB, 30 s before: it has decayed below anything a trough is told by.
        {"a peak long past", [](int k) { return k == 0 ? 20.0 : 5.0; }, 30, 0, 0},
    };
    for (const auto& c : cases) {
        tu::FadeTrough trough;
        trough.delivered(c.snrDb(0), 0);
        for (int k = 1; k <= 20; ++k) {
            const double seconds = c.after + (k - 1) * character;
            EXPECT_EQ(trough.holds(c.snrDb(k), seconds), k >= c.from && k < c.to)
                << c.what << ", character " << k;
            trough.delivered(c.snrDb(k), seconds);
        }
    }
    // A new over knows no peak.
    tu::FadeTrough trough;
    trough.delivered(20, 0);
    EXPECT_TRUE(trough.holds(0, 1));
    trough.forget();
    EXPECT_FALSE(trough.holds(0, 1));
}

TEST(StartFinder, HuntsEachStartEdgeAfterTheLastStopAndAfterABreakWaitsForMark) {
    const std::vector<int> codes{0b10101, 0b00011};
    const int lead = 300;
    std::vector<bool> line = keyed(codes, lead, 0);
    line.insert(line.end(), 10 * bit, false);  // a break
    line.insert(line.end(), 100, true);
    const std::size_t breakAt = line.size() - 100 - 10 * bit;
    const tu::ToneHistory history = historyOf(line, {1, 1, 1e-4});
    tu::StartFinder starts;
    starts.restart(0, bit);
    // The edge half a bit before the window that first holds more space than mark.
    std::optional<double> edge = starts.nextEdge(history);
    ASSERT_TRUE(edge);
    EXPECT_NEAR(*edge, lead, 1.5);
    EXPECT_TRUE(starts.idleBefore(history, lead));
    // A start that did not hold: the hunt goes on from half a bit past it.
    const double rejected = *edge;
    starts.reject(rejected);
    EXPECT_GT(starts.huntedTo(), rejected + bit / 2);
    edge = starts.nextEdge(history);
    ASSERT_TRUE(edge);
    EXPECT_GT(*edge, rejected);
    // After a character, from the middle of its stop bit: the next character's start.
    starts.afterCharacter(lead, 6, bit, false);
    edge = starts.nextEdge(history);
    ASSERT_TRUE(edge);
    EXPECT_NEAR(*edge, lead + 7.5 * bit, 1.5);
    EXPECT_FALSE(starts.idleBefore(history, *edge));
    // After a break, nothing until the line is mark again.
    starts.afterCharacter(static_cast<double>(breakAt), 6, bit, true);
    EXPECT_FALSE(starts.nextEdge(history));
    EXPECT_GT(starts.huntedTo(), static_cast<std::int64_t>(breakAt + 10 * bit));
    // A steady stream's start no sooner than it allows.
    starts.restart(0, bit);
    starts.holdOff(lead + 3 * bit);
    edge = starts.nextEdge(history);
    ASSERT_TRUE(edge);
    EXPECT_GE(*edge, lead + 3 * bit);
}

TEST(CarrierOnset, FindsWhereACarrierKeyedWithItsFirstStartBitRisesAndDropsOutOfNoise) {
    // Noise, then a carrier keyed from its first start bit on (no mark before it) that drops
    // with its last stop bit, then noise again.
    const std::vector<int> codes{0b11111, 0b00011, 0b11110, 0b01001, 0b10010, 0b00111};
    const int on = 400;
    const std::vector<bool> line = keyed(codes, on, 400);
    const auto off = static_cast<std::size_t>(on + 6 * 7.5 * bit);
    struct Case {
        const char* what;
        float amplitude;  // the tones' level: 0.1 is 20 dB over this noise in a filter
        bool crashBefore;
        bool rises, falls;
    } cases[] = {
        {"20 dB over the noise in a filter", 0.1f, false, true, true},
        // A drop from this little is not told from a deep fade's slope.
        {"13 dB over it", 0.045f, false, true, false},
        {"noise alone", 0, false, false, false},
        // A crash's energy in the reference filters: the quiet before it is not noise alone.
        {"a crash just before it", 0.1f, true, false, true},
    };
    for (const Case& c : cases) {
        tu::ToneHistory history =
            historyOf(line, {c.amplitude, c.amplitude, 1e-4, 3, static_cast<std::size_t>(on), off});
        if (c.crashBefore) {
            tu::ToneHistory crashed;
            for (std::int64_t n = history.begin(); n < history.end(); ++n) {
                tu::ToneSample s = history.at(n);
                if (n >= on - 60 && n < on - 40) s.noiseBelow = s.noiseAbove = 0.05f;
                crashed.append(s);
            }
            history = crashed;
        }
        tu::CarrierOnset edges;
        edges.restart(0, bit);
        const std::optional<std::int64_t> rise =
            edges.nextRise(history, static_cast<double>(history.end()));
        const std::optional<std::int64_t> fall =
            edges.nextFall(history, static_cast<double>(history.end()));
        EXPECT_EQ(rise.has_value(), c.rises) << c.what;
        EXPECT_EQ(fall.has_value(), c.falls) << c.what;
        if (rise) {
            // Within a bit before the carrier (the filters' window reaches it a bit early) and
            // half a bit after it (deeper in noise, once the filters have more of it), and once
            // only.
            EXPECT_GE(*rise, on - bit) << c.what;
            EXPECT_LE(*rise, on + bit / 2) << c.what;
            EXPECT_EQ(edges.lastRise(), rise);
            EXPECT_FALSE(edges.nextRise(history, static_cast<double>(history.end()))) << c.what;
        }
        if (fall) {
            // After the filters have let go of the carrier's last bit.
            EXPECT_GE(*fall, static_cast<std::int64_t>(off)) << c.what;
            EXPECT_LE(*fall, static_cast<std::int64_t>(off) + 2 * bit) << c.what;
        }
    }
    // Nor within a keyed signal, however it fades: one tone is there in every bit.
    const tu::ToneHistory fading = historyOf(keyed(codes, 100, 100), {0.1f, 0.003f, 1e-4});
    tu::CarrierOnset edges;
    edges.restart(0, bit);
    EXPECT_FALSE(edges.nextRise(fading, static_cast<double>(fading.end())));
    EXPECT_FALSE(edges.nextFall(fading, static_cast<double>(fading.end())));
}

TEST(CharacterDecider, TakesAStreamsCharacterWhoseStartBitABlankedCrashCoveredWhereItWasDue) {
    // A regular sender's stream; a crash, blanked, silences the filters over a start bit and a
    // little after (20 ms and the blanker's hang). The edge found after it is a data bit's, and
    // the frame there fits about as well as the one due: the character due is taken, and the
    // stream goes on in frame.
    std::vector<int> codes;
    for (int k = 0; k < 40; ++k)
        codes.push_back(std::vector<int>{0x0C, 0x04, 0x06, 0x05, 0x1B, 0x10, 0x18, 0x19}[k % 8]);
    const int lead = 300;
    const std::vector<bool> line = keyed(codes, lead);
    struct Case {
        int hit;     // the character whose start bit is covered
        int offset;  // where the blanking begins, in samples from its start
        double noise;
    };
    // N and space (the first data bit space) and O, over three levels of noise in a filter.
    const Case cases[] = {{8, 0, 1e-3}, {17, 0, 1e-2}, {14, -4, 3e-2}};
    for (const Case& c : cases) {
        const auto start = static_cast<std::size_t>(std::lround(startOf(c.hit, lead)) + c.offset);
        const tu::ToneHistory history =
            historyOf(line, {1, 1, c.noise}, {{}, {}, Blanked{start, 25}});
        tu::CharacterDecider decider(tu::DeciderSettings{});
        decider.setFrame(murray, 1000, 0);
        std::vector<tu::DecodedCharacter> out;
        decider.decide(history, out);
        std::vector<int> decoded;
        for (const tu::DecodedCharacter& c : out)
            decoded.push_back(c.byte);
        EXPECT_EQ(decoded, codes) << c.hit;
    }
}

TEST(StopLengths, FindsTheUsualStopOfARegularSender) {
    struct Case {
        std::vector<double> stops;
        double shortest;
        std::optional<double> regular;
    };
    const Case cases[] = {
        {{1.5, 1.5, 1.52}, 1.5, 1.5},
        {{1.0, 2.0, 1.5}, 1.0, std::nullopt},
        {{1.5, 1.5}, 1.5, std::nullopt},                  // too few to tell
        {{1.42, 1.4, 2.5, 1.44, 1.42, 1.43}, 1.4, 1.43},  // one pause among them
    };
    for (const Case& c : cases) {
        tu::StopLengths stops;
        for (const double s : c.stops)
            stops.add(s);
        EXPECT_EQ(stops.shortest(), c.shortest);
        EXPECT_EQ(stops.regular().has_value(), c.regular.has_value());
        if (c.regular && stops.regular()) {
            EXPECT_NEAR(*stops.regular(), *c.regular, 0.02);
        }
    }
}

}  // namespace
