// The tracker, its keying test and the input ring, each on its own on short synthetic input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "channel_model.h"
#include "scene.h"
#include "station_text.h"
#include "tu/frequency_tracker.h"
#include "tu/input_ring.h"
#include "tu/pair_keying.h"
#include "voice_like.h"

namespace {

using State = tu::FrequencyTracker::State;
constexpr int rate = 8000;

// A station's text at `markHz`, in white noise, with what else the scene holds.
channel::Scene stationAt(double markHz, double shiftHz = 170, double snrDb = 10) {
    channel::Scene scene;
    scene.text = channel::stationText(120, 3);
    scene.signal.markHz = markHz;
    scene.signal.shiftHz = shiftHz;
    scene.channel.snrDb = snrDb;
    scene.channel.seed = 5;
    return scene;
}

// The tracker's course over the audio, fed as the receiver feeds it: its pair after each
// update, and where it ends.
struct Course {
    std::vector<double> lowHz;
    std::vector<State> states;
    double shiftHz = 0;
    unsigned moves = 0;
};

Course track(const std::vector<float>& audio, const tu::TrackerSettings& settings) {
    tu::InputRing ring(8 * rate);
    tu::FrequencyTracker tracker(settings, ring);
    Course course;
    course.states.push_back(tracker.state());
    course.lowHz.push_back(tracker.lowHz());
    constexpr std::size_t piece = 160;
    for (std::size_t at = 0; at < audio.size(); at += piece) {
        const std::size_t n = std::min(piece, audio.size() - at);
        ring.push(std::span<const float>(audio).subspan(at, n));
        tracker.catchUp();
        if ((at + n) % tu::FrequencyTracker::updateEvery < n) {
            course.lowHz.push_back(tracker.lowHz());
            course.states.push_back(tracker.state());
        }
    }
    course.shiftHz = tracker.shiftHz();
    course.moves = tracker.moves();
    return course;
}

TEST(FrequencyTracker, FollowsAnOffsetAndLocksOnTheKeyedPair) {
    for (const double offset : {0.0, 50.0, -80.0}) {
        channel::Scene scene = stationAt(2125);
        scene.channel.offsetHz = offset;
        const Course c = track(channel::renderScene(scene).audio, {});
        EXPECT_EQ(c.states.front(), State::settling) << offset;
        EXPECT_EQ(c.states.back(), State::locked) << offset;
        EXPECT_NEAR(c.lowHz.back(), 2125 + offset, 3) << offset;
    }
}

TEST(FrequencyTracker, NeverFollowsBeyondItsRangeOfTheSetPair) {
    // A station beyond the range, or noise alone: step by step, the pair followed must not
    // wander past the set tones ± rangeHz, as it did to 137 and 149 Hz off on nothing.
    for (const double offset : {140.0, -140.0, 250.0}) {
        channel::Scene scene = stationAt(2125);
        scene.channel.offsetHz = offset;
        const Course c = track(channel::renderScene(scene).audio, {});
        for (const double lowHz : c.lowHz)
            ASSERT_LE(std::abs(lowHz - 2125), 110 + 1e-9) << offset;
    }
    const Course noise = track(channel::whiteNoise(40 * rate, 0.01, 3), {});
    for (const double lowHz : noise.lowHz)
        ASSERT_LE(std::abs(lowHz - 2125), 110 + 1e-9);
}

TEST(FrequencyTracker, ANeighboursToneBesideOneOfOursDoesNotPullTheLockedPair) {
    // 200 Hz below, the neighbour's space lies 30 Hz under our mark; 200 Hz above, its mark 30
    // Hz over our space. Placed as one pair, the two tones drew it 10-15 Hz towards the
    // neighbour.
    for (const double offset : {-200.0, 200.0}) {
        channel::Scene scene = stationAt(2125);
        scene.neighbour = channel::Neighbour{offset, 0, 9};
        const Course c = track(channel::renderScene(scene).audio, {});
        ASSERT_EQ(c.states.back(), State::locked) << offset;
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            if (c.states[i] == State::locked) {
                EXPECT_NEAR(c.lowHz[i], 2125, 4) << offset << " " << i;
            }
        }
    }
}

TEST(FrequencyTracker, AWholeSearchFindsThePairAndTheShift) {
    struct Case {
        double markHz, shiftHz;
        bool searchShifts;
    };
    for (const Case& k : {Case{1500, 170, false}, Case{700, 425, true}, Case{1000, 850, true}}) {
        tu::TrackerSettings settings;
        settings.searchAll = true;
        settings.searchShifts = k.searchShifts;
        const Course c =
            track(channel::renderScene(stationAt(k.markHz, k.shiftHz)).audio, settings);
        EXPECT_EQ(c.states.front(), State::searching) << k.markHz;
        EXPECT_EQ(c.states.back(), State::locked) << k.markHz;
        EXPECT_NEAR(c.lowHz.back(), k.markHz, 3) << k.markHz;
        EXPECT_EQ(c.shiftHz, k.shiftHz) << k.markHz;
        EXPECT_EQ(c.moves, 1u) << k.markHz;
    }
}

TEST(FrequencyTracker, NoiseAloneOrALoneCarrierIsNoPairInAWholeSearch) {
    std::vector<float> noise = channel::whiteNoise(10 * rate, 0.01, 4);
    std::vector<float> carrier = noise;
    for (std::size_t i = 0; i < carrier.size(); ++i)
        carrier[i] += 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 1800 * i / rate));
    for (const auto* audio : {&noise, &carrier}) {
        tu::TrackerSettings settings;
        settings.searchAll = true;
        settings.searchShifts = true;
        const Course c = track(*audio, settings);
        EXPECT_EQ(c.states.back(), State::searching);
        EXPECT_EQ(c.moves, 0u);
    }
}

TEST(FrequencyTracker, AKeyedPairThatHasGoneIsLeftForOneThatKeys) {
    // One station for 8 s, then another 600 Hz higher: locked on the first, moving once it has
    // gone, locked again on the second.
    std::vector<float> audio = channel::renderScene(stationAt(1200, 170, 30)).audio;
    audio.resize(8 * rate);
    const std::vector<float> second = channel::renderScene(stationAt(1800, 170, 30)).audio;
    audio.insert(audio.end(), second.begin(), second.end());
    tu::TrackerSettings settings;
    settings.searchAll = true;
    const Course c = track(audio, settings);
    const std::size_t gone = 8 * rate / tu::FrequencyTracker::updateEvery;
    EXPECT_EQ(c.states[gone], State::locked);
    EXPECT_NEAR(c.lowHz[gone], 1200, 3);
    EXPECT_NE(std::find(c.states.begin() + static_cast<std::ptrdiff_t>(gone) + 1, c.states.end(),
                        State::moving),
              c.states.end());
    EXPECT_EQ(c.states.back(), State::locked);
    EXPECT_NEAR(c.lowHz.back(), 1800, 3);
}

TEST(FrequencyTracker, AWholeSearchFindsAPairWithOneToneFarDown) {
    // With one tone 20 dB down, the keying test passes in about half the updates where the pair
    // is, and the strongest pair is often elsewhere (the lone tone taken for a pair's lower
    // one): a pair found must be looked at again where it was found. Looked at where the
    // strongest pair nearby was placed each time, it slid off the signal and was never taken.
    for (const bool markDown : {true, false}) {
        for (const std::uint32_t seed : {7u, 9u}) {
            channel::Scene scene = stationAt(2125);
            scene.text = channel::stationText(150, seed);
            scene.channel.seed = 1000 + seed;
            scene.channel.toneFade = channel::ToneFade{markDown ? 2125.0 : 2295.0, 20, 170};
            tu::TrackerSettings settings;
            settings.searchAll = true;
            const Course c = track(channel::renderScene(scene).audio, settings);
            EXPECT_NE(c.states.back(), State::searching) << markDown << " " << seed;
            EXPECT_NEAR(c.lowHz.back(), 2125, 5) << markDown << " " << seed;
        }
    }
}

TEST(FrequencyTracker, AWholeSearchLetsGoOfAPairThatNoLongerKeys) {
    // A station at 1500 Hz for 4 s, then two steady tones on its pair (as voice's harmonics
    // hold a vowel) for 5 s, then beside them a station at 800 Hz. Kept as long as it stood
    // there, the pair that had keyed once held the tracker, and the station was never found.
    std::vector<float> audio = channel::renderScene(stationAt(1500, 170, 30)).audio;
    audio.resize(4 * rate);
    const std::vector<float> second = channel::renderScene(stationAt(800, 170, 30)).audio;
    const std::size_t steadyFrom = audio.size(), secondFrom = steadyFrom + 5 * rate;
    audio.resize(secondFrom + second.size());
    for (std::size_t i = steadyFrom; i < audio.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        audio[i] += static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1500 * t) +
                                       0.3 * std::sin(2 * std::numbers::pi * 1670 * t));
        if (i >= secondFrom) audio[i] += second[i - secondFrom];
    }
    tu::TrackerSettings settings;
    settings.searchAll = true;
    const Course c = track(audio, settings);
    const auto update = [](std::size_t sample) {
        return sample / tu::FrequencyTracker::updateEvery;
    };
    EXPECT_EQ(c.states[update(steadyFrom)], State::locked);
    EXPECT_NEAR(c.lowHz[update(steadyFrom)], 1500, 3);
    // Let go within 3 s of its last keying (a second of it is still in the keying test's span).
    EXPECT_EQ(c.states[update(steadyFrom + 3 * rate)], State::searching);
    EXPECT_EQ(c.states.back(), State::locked);
    EXPECT_NEAR(c.lowHz.back(), 800, 3);
}

TEST(FrequencyTracker, AWholeSearchFollowsNoPairOfVoicesHarmonics) {
    // Voice's harmonics form pairs at the shift that key for a moment now and then. A search
    // that took one of those followed it as long as the voice went on, and the squelch let its
    // syllables through as characters.
    channel::ChannelSettings hiss;
    hiss.snrDb = 20;
    for (const std::uint32_t seed : {21u, 5u}) {
        hiss.seed = seed;
        const auto voice = channel::passThroughChannel(
            channel::voiceLike(300 * rate, rate, 0.02, seed), rate, hiss);
        tu::TrackerSettings settings;
        settings.searchAll = true;
        const Course c = track(voice, settings);
        const auto following = std::count_if(c.states.begin(), c.states.end(),
                                             [](State s) { return s != State::searching; });
        EXPECT_EQ(following, 0) << seed;
    }
}

// A second of the two tones, each on or off per frame of `frameSamples`, in light noise.
std::vector<float> tones(const std::vector<std::pair<bool, bool>>& frames, int frameSamples) {
    std::vector<float> audio = channel::whiteNoise(frames.size() * frameSamples, 1e-4, 8);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const auto [low, high] = frames[i / static_cast<std::size_t>(frameSamples)];
        const double t = static_cast<double>(i) / rate;
        audio[i] += static_cast<float>((low ? std::sin(2 * std::numbers::pi * 2125 * t) : 0) +
                                       (high ? std::sin(2 * std::numbers::pi * 2295 * t) : 0));
    }
    return audio;
}

TEST(PairKeying, KeyedTonesOrAnIdlingMarkKeyButNotTonesThatComeAndGoTogether) {
    using Frames = std::vector<std::pair<bool, bool>>;
    Frames keyed, mark, together;
    for (int i = 0; i < 46; ++i) {
        const bool on = (i * 7 % 5) < 2;  // an irregular keying, a bit at a time
        keyed.emplace_back(on, !on);
        mark.emplace_back(true, false);
        together.emplace_back(on, on);  // as voice's harmonics rise and fall
    }
    struct Case {
        const char* what;
        const Frames& frames;
        bool loneMark, keys;
    };
    const Case cases[] = {
        {"keyed", keyed, true, true},         {"keyed, plainly", keyed, false, true},
        {"an idling mark", mark, true, true}, {"an idling mark, plainly", mark, false, false},
        {"together", together, true, false},
    };
    for (const Case& c : cases) {
        tu::InputRing ring(2 * rate);
        ring.push(tones(c.frames, 176));
        EXPECT_EQ(tu::pairKeys(ring, ring.end() - rate, ring.end(), {}, c.loneMark), c.keys)
            << c.what;
    }
    // Too little to tell.
    tu::InputRing ring(rate);
    ring.push(tones(keyed, 176));
    EXPECT_FALSE(tu::pairKeys(ring, ring.end() - 900, ring.end(), {}, true));
}

TEST(PairKeying, AskedAgainAsTheInputGoesOnAnswersAsAFreshTestDoes) {
    // Keyed, then an idling mark, then the tones together, then keyed again, through a ring
    // that wraps; asked at every update, about the pair and about pairs beside it, as the
    // tracker asks. What is kept from one question to the next must never show.
    using Frames = std::vector<std::pair<bool, bool>>;
    Frames frames;
    for (int i = 0; i < 4 * 46; ++i) {
        const bool on = (i * 7 % 5) < 2;
        switch (i / 46) {
            case 1:
                frames.emplace_back(true, false);
                break;
            case 2:
                frames.emplace_back(on, on);
                break;
            default:
                frames.emplace_back(on, !on);
        }
    }
    const std::vector<float> audio = tones(frames, 176);
    tu::InputRing ring(static_cast<std::size_t>(1.5 * rate));
    tu::PairKeying keying(ring);
    int asked = 0, keyed = 0;
    // (pairs a little apart, as AFC moves one, among them)
    const double pairs[] = {2125, 2125.01, 2124.97, 2135, 2135.2, 2125, 2000};
    for (std::size_t at = 0; at + tu::FrequencyTracker::updateEvery <= audio.size();
         at += tu::FrequencyTracker::updateEvery) {
        ring.push(std::span<const float>(audio).subspan(at, tu::FrequencyTracker::updateEvery));
        for (const bool loneMark : {true, false}) {
            const tu::KeyedPair pair{pairs[asked % std::size(pairs)], 170, true, rate};
            const bool fresh = tu::pairKeys(ring, ring.end() - rate, ring.end(), pair, loneMark);
            EXPECT_EQ(keying.keys(ring.end() - rate, ring.end(), pair, loneMark), fresh)
                << "at " << ring.end() << " Hz " << pair.lowHz;
            ++asked;
            keyed += fresh;
        }
    }
    EXPECT_GT(keyed, 0);
    EXPECT_LT(keyed, asked);
}

TEST(InputRing, HoldsTheNewestSamplesByNumberAndGivesASpanInTwoRuns) {
    tu::InputRing ring(8);
    std::vector<float> samples(11);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i);
    ring.push(std::span<const float>(samples).first(5));
    ring.push(std::span<const float>(samples).subspan(5));
    EXPECT_EQ(ring.begin(), 3);
    EXPECT_EQ(ring.end(), 11);
    EXPECT_EQ(ring.at(9), 9.0f);
    const auto asVectorOf = [](const tu::InputRing& r, std::int64_t from, std::int64_t to) {
        const auto [older, newer] = r.runs(from, to);
        std::vector<float> v(older.begin(), older.end());
        v.insert(v.end(), newer.begin(), newer.end());
        return v;
    };
    const auto asVector = [&](std::int64_t from, std::int64_t to) {
        return asVectorOf(ring, from, to);
    };
    EXPECT_EQ(asVector(4, 10), (std::vector<float>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(asVector(0, 20), (std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10}));  // clamped
    EXPECT_TRUE(asVector(7, 7).empty());
    // A push longer than the ring keeps its newest samples.
    tu::InputRing small(4);
    small.push(samples);
    EXPECT_EQ(small.begin(), 7);
    EXPECT_EQ(asVector(0, 0).size(), 0u);
    const auto [older, newer] = small.runs(0, 11);
    EXPECT_EQ(older.size() + newer.size(), 4u);
    EXPECT_EQ(small.at(10), 10.0f);
    // What is no audio is held as silence.
    const float bad[] = {std::nanf(""), INFINITY, -100.0f, 0.5f, -64.0f};
    small.push(bad);
    EXPECT_EQ(asVectorOf(small, 12, 16), (std::vector<float>{0, 0, 0.5f, -64.0f}));
}

}  // namespace
