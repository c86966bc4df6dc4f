// Tuning while running: the keys after Ctrl+] retune the software TU's receiver in a whole run
// (a signal off the set tones, reversed, or at another shift decodes once the key is typed),
// each says what it did, and the tuning feed hints where a signal is heard that the tones miss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "afsk_signal.h"
#include "app/session.h"
#include "app/tuning_control.h"
#include "app/tuning_feed.h"
#include "host_fake_time.h"
#include "station_text.h"

namespace {

// The keys are typed at 1 s, with the sending already under way, so the opening characters may be
// lost while the receiver is still off tune. The tests look only for the words at the end.
const std::string text =
    "RYRYRYRY CQ CQ DE K1ABC K1ABC THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n";

std::vector<float> keyed(const channel::SignalSettings& signal) {
    std::vector<float> audio = channel::afskSignal(channel::murrayCodesOf(text), signal);
    for (float& sample : audio)
        sample *= 0.3f;
    return audio;
}

// What one whole run leaves behind, copied out so that it outlives the session.
struct Outcome {
    std::string transcript;
    tu::Settings settings;  // the receiver's at the end
};

// A 45-baud run on `set`, receiving `signal`, with `keys` (scenario lines) after F1.
Outcome run(const channel::SignalSettings& signal, const tu::Settings& set,
            const std::string& keys) {
    // open_memstream allocates the buffer and keeps these two up to date. They can be relied on
    // only after a flush or a close, and the buffer is then the caller's to free.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Outcome result;
    {
        // The session lives in this block so that it is gone before the stream its transcript goes
        // to is closed.
        app::SessionConfig config;
        config.line = app::SoftwareTuLine{set, std::make_unique<tu::SampleBuffer>(keyed(signal)),
                                          nullptr, true};
        // With `keys` empty this is the same run without any retuning, which gives the cases their
        // control.
        config.scenario = line::parseScenario("0.5 key F1\n" + keys, "keys");
        config.transcript = app::borrowedFile(out);
        app::Session session(std::move(config));
        session.run();
        // Taken while the session still exists, since the terminal unit is reached through it.
        result.settings = session.terminalUnit()->settings();
    }
    std::fclose(out);
    result.transcript.assign(buffer, size);
    std::free(buffer);
    return result;
}

TEST(Tuning, TheKeysRetuneTheReceiverWhileItRuns) {
    const auto signalAt = [](double markHz, double shiftHz, bool reverse) {
        channel::SignalSettings s;
        s.markHz = markHz;
        s.shiftHz = shiftHz;
        s.reverse = reverse;
        return s;
    };
    // With AFC on, the receiver could follow the signal by itself. Switched off, only the keys can
    // close the 60 Hz.
    tu::Settings withoutAfc;
    withoutAfc.afc = false;
    const struct {
        const char* what;
        channel::SignalSettings signal;
        // Each command key needs its own Ctrl+] (\x1D) before it; the doubled backslash leaves the
        // escape for the scenario parser. Two presses of S go from 170 through 425 to 850 Hz, and
        // six steps of 10 Hz, typed as + and as =, take the mark from 2125 to 2185.
        std::string keys;
        tu::Settings set;  // 2125/2295
    } cases[] = {
        {"found where it is", signalAt(1500, 170, false), "1 type \\x1Da\n", {}},
        {"reversed", signalAt(2125, 170, true), "1 type \\x1Dr\n", {}},
        {"at 850 Hz shift", signalAt(2125, 850, false), "1 type \\x1Ds\\x1Ds\n", {}},
        {"60 Hz up, without AFC", signalAt(2185, 170, false),
         "1 type \\x1D+\\x1D+\\x1D+\\x1D=\\x1D=\\x1D=\n", withoutAfc},
    };
    for (const auto& c : cases) {
        const tu::Settings& set = c.set;
        // The run without keys must miss the text, otherwise the decode below would prove nothing
        // about them.
        EXPECT_EQ(run(c.signal, set, "").transcript.find("LAZY DOG"), std::string::npos)
            << c.what << ": decoded without the key";
        const Outcome tuned = run(c.signal, set, c.keys);
        EXPECT_NE(tuned.transcript.find("THE LAZY DOG"), std::string::npos) << c.what << ":\n"
                                                                            << tuned.transcript;
    }
}

TEST(Tuning, EachKeySaysWhatItDidAndTonesOutOfRangeAreRefused) {
    tu::Settings set;
    tu::AfskTerminalUnit unit(set, std::make_unique<tu::SampleBuffer>(std::vector<float>(8000)),
                              nullptr);
    app::TuningControl control(unit, nullptr);
    // The steps share one unit, so each starts from what the one before left and their order
    // matters. Reversing swaps the tones in the message but leaves markHz alone: at 2125 with a
    // shift of 170 it says mark 2295 and space 2125, while the setting stays 2125.
    const struct {
        char key;
        const char* said;
        double markHz, shiftHz;
        bool reverse, autoMark;
    } steps[] = {
        {'+', "mark 2135 space 2305 Hz", 2135, 170, false, false},
        {'-', "mark 2125 space 2295 Hz", 2125, 170, false, false},
        {'r', "reversed: mark 2295 space 2125 Hz", 2125, 170, true, false},
        {'s', "shift 425 Hz: mark 2550 space 2125 Hz", 2125, 425, true, false},
        {'s', "shift 850 Hz: mark 2975 space 2125 Hz", 2125, 850, true, false},
        {'s', "shift 170 Hz: mark 2295 space 2125 Hz", 2125, 170, true, false},
        {'r', "not reversed: mark 2125 space 2295 Hz", 2125, 170, false, false},
        {'a', "finding the signal (AUTO)", 2125, 170, false, true},
        // From a search, + and - hold the pair where the receiver has it and move it.
        {'-', "mark 2115 space 2285 Hz", 2115, 170, false, false},
        {'w', "no tuning strip here", 2115, 170, false, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(control.command(0, step.key), step.said) << step.key;
        const tu::Settings& now = unit.settings();
        EXPECT_EQ(now.markHz, step.markHz) << step.said;
        EXPECT_EQ(now.shiftHz, step.shiftHz) << step.said;
        EXPECT_EQ(now.reverse, step.reverse) << step.said;
        EXPECT_EQ(now.autoMark, step.autoMark) << step.said;
    }
    // At the top of the range the tones stay where they were.
    set.markHz = 3000;
    // A unit of its own, built from the changed settings; the one above keeps its own tones.
    tu::AfskTerminalUnit top(set, std::make_unique<tu::SampleBuffer>(std::vector<float>(8000)),
                             nullptr);
    app::TuningControl atTop(top, nullptr);
    EXPECT_EQ(atTop.command(0, '+'),
              "not retuned: mark 3010 Hz is out of range (300 Hz to 3000 Hz)");
    // The shift is judged by where it puts the space tone: 3000 + 425 = 3425 is within 3600, while
    // the next shift would need 3000 + 850 = 3850.
    EXPECT_EQ(atTop.command(0, 's'), "shift 425 Hz: mark 3000 space 3425 Hz");
    EXPECT_EQ(atTop.command(0, 's'),
              "not retuned: space 3850 Hz is out of range (100 Hz to 3600 Hz)");
    // A refusal changes nothing: the mark is not clamped, and the shift stays at the last one
    // accepted.
    EXPECT_EQ(top.settings().markHz, 3000);
    EXPECT_EQ(top.settings().shiftHz, 425);
    // Without a receiver there is nothing to tune.
    tu::AfskTerminalUnit sendOnly(tu::Settings{}, nullptr, nullptr);
    EXPECT_EQ(app::TuningControl(sendOnly, nullptr).command(0, 'r'),
              "nothing to tune: no audio in");
}

// The feed's looks at ten a second while `audio` goes by the monitor.
host::TuningSnapshot fed(std::vector<float> audio, const tu::Settings& set, bool wide = false) {
    // A fixed seed gives the same noise on each run, so the hint does not vary from run to run.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (float& sample : audio)
        sample += noise(random);
    auto owned = std::make_unique<tu::InputMonitor>(std::make_unique<tu::SampleBuffer>(audio));
    // The reference is taken before the monitor is moved into the unit, which owns it from then
    // on; it is good only while the unit lives.
    tu::InputMonitor& monitor = *owned;
    tu::AfskTerminalUnit unit(set, std::move(owned), nullptr);
    pc::Machine machine;
    testing_support::FakeHostTime time;
    app::TuningFeed feed(unit, monitor, machine, time);
    if (wide) feed.toggleWideView();
    // 800 samples are a tenth of a second at 8000 a second.
    std::vector<float> tenth(800);
    host::TuningSnapshot shown;
    // The machine is never run here: reading the monitor directly is what carries the audio past
    // the feed. A last piece shorter than a tenth ends the loop without a look.
    while (monitor.read(tenth) == tenth.size()) {
        // The feed holds a look for a tenth of a second, so the clock must move by that much for
        // the next one to be fresh.
        time.advance(100 * testing_support::nsPerMs);
        shown = feed.snapshot(64);
    }
    return shown;
}

TEST(Tuning, ASignalTheTonesMissIsHintedWithTheKeyThatTakesIt) {
    channel::SignalSettings signal;
    signal.markHz = 1500;
    const host::TuningSnapshot off = fed(keyed(signal), tu::Settings{});
    ASSERT_TRUE(off.hint.starts_with("signal at 1")) << off.hint;
    EXPECT_TRUE(off.hint.ends_with(" Hz: Ctrl+] A tunes to it")) << off.hint;
    // Skips the ten characters of "signal at "; stoi then stops at the first character that is not
    // a digit. The ASSERT above makes sure that a digit stands there.
    const int low = std::stoi(off.hint.substr(10));
    EXPECT_NEAR(low, 1500, 10) << off.hint;
    EXPECT_EQ(off.hintBrief.substr(0, 8), "signal 1");
    // The lower set tone less 250 Hz: 2125 - 250 = 1875. The strip does not move to the signal
    // that was heard.
    EXPECT_EQ(off.stripLowHz, 1875);  // around the set tones

    // On the set tones, or with nothing keyed, no hint; the wide view shows the whole band.
    signal.markHz = 2125;
    EXPECT_EQ(fed(keyed(signal), tu::Settings{}).hint, "");
    // Three seconds of noise alone, which must not be taken for a signal.
    const host::TuningSnapshot quiet = fed(std::vector<float>(8000 * 3), tu::Settings{}, true);
    EXPECT_EQ(quiet.hint, "");
    EXPECT_EQ(quiet.stripLowHz, 300);
    EXPECT_EQ(quiet.stripHighHz, 3000);
}

TEST(Tuning, TheWideStripSaysWhenTheTerminalHasNoRowForIt) {
    auto owned = std::make_unique<tu::InputMonitor>(
        std::make_unique<tu::SampleBuffer>(std::vector<float>(8000)));
    tu::InputMonitor& monitor = *owned;
    tu::AfskTerminalUnit unit(tu::Settings{}, std::move(owned), nullptr);
    pc::Machine machine;
    testing_support::FakeHostTime time;
    app::TuningFeed feed(unit, monitor, machine, time);
    app::TuningControl control(unit, &feed);
    feed.snapshot(0);  // 24 rows: no strip
    EXPECT_EQ(control.command(0, 'w'), "strip: the whole band (shown from 25 rows)");
    // The clock has not been moved since the first look, so the change of view has to show without
    // waiting for the held look to run out.
    EXPECT_EQ(feed.snapshot(0).stripLowHz, 300);
    // Asking for 64 bins tells the feed that there is a strip now, so the next answer drops the
    // remark about rows.
    feed.snapshot(64);
    EXPECT_EQ(control.command(0, 'w'), "strip: around the tones");
    EXPECT_EQ(feed.snapshot(64).stripLowHz, 1875);
}

}  // namespace
