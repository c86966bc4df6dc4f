// The PC speaker's beep through the session to its sound output: the program's alert tone as a
// square wave at the speaker's frequency, from the sample the tone starts at to the one it
// stops at, a short tail of silence, and nothing written between beeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "support/scenario_run.h"

namespace {

constexpr int rate = 8000;

// Each write of the speaker's output, as it came.
class Recorded : public tu::SampleSink {
  public:
    explicit Recorded(std::vector<std::vector<float>>& writes) : writes_(writes) {}
    int rate() const override { return ::rate; }
    void write(std::span<const float> samples) override {
        writes_.emplace_back(samples.begin(), samples.end());
    }

  private:
    std::vector<std::vector<float>>& writes_;
};

struct SpeakerRun {
    std::vector<float> samples;  // everything written, in order
    std::size_t writes = 0;
    std::vector<double> on, off;  // the log's speaker events, in seconds
};

SpeakerRun runWithSpeaker(const std::string& scenario) {
    std::vector<std::vector<float>> writes;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* log = open_memstream(&text, &size);
    {
        app::SessionConfig config;
        config.scenario = line::parseScenario(scenario, "speaker.scn");
        config.speaker = std::make_unique<Recorded>(writes);
        config.log = app::borrowedFile(log);
        app::Session(std::move(config)).run();
    }
    std::fclose(log);
    const testing_support::ScenarioRun logged{std::string(text, size), {}};
    std::free(text);
    SpeakerRun run;
    for (const auto& write : writes)
        run.samples.insert(run.samples.end(), write.begin(), write.end());
    run.writes = writes.size();
    for (const std::string& event : logged.eventsNamed({"speaker"})) {
        (event.find("speaker on") != std::string::npos ? run.on : run.off)
            .push_back(testing_support::timeOf(event));
    }
    return run;
}

// F3 starts ASCII, where F2 in receive mode is refused with the alert tone.
constexpr const char* oneBeep = "0.5 key F3\n1 key F2\n2 key F10\n2.5 key F10\n";

TEST(Speaker, TheAlertToneIsASquareWaveAtTheSpeakersFrequencyForAsLongAsItSounds) {
    const SpeakerRun run = runWithSpeaker(oneBeep);
    ASSERT_EQ(run.on.size(), 1u);
    ASSERT_EQ(run.off.size(), 1u);
    const double seconds = run.off[0] - run.on[0];
    const auto toneSamples = static_cast<std::size_t>(std::lround(seconds * rate));
    ASSERT_GT(run.samples.size(), toneSamples);
    // Full level after the 2 ms ramp, a sign change every half period of 1165 Hz.
    int changes = 0;
    float peak = 0;
    for (std::size_t i = 1; i < toneSamples; ++i) {
        changes += (run.samples[i] > 0) != (run.samples[i - 1] > 0);
        peak = std::max(peak, std::abs(run.samples[i]));
    }
    EXPECT_NEAR(changes, 2 * 1165 * seconds, 3);
    EXPECT_FLOAT_EQ(peak, static_cast<float>(tu::SpeakerTone::volume));
    // Silence from 2 ms after the tone's end, and no more than a tail and a block of it.
    for (std::size_t i = toneSamples + rate / 500 + 1; i < run.samples.size(); ++i)
        ASSERT_EQ(run.samples[i], 0.0f) << "sample " << i;
    const double tail = static_cast<double>(run.samples.size() - toneSamples) / rate;
    EXPECT_GE(tail, 0.05);
    EXPECT_LE(tail, 0.05 + 0.01 + 1.0 / rate);
}

TEST(Speaker, NothingIsWrittenWithoutATone) {
    const SpeakerRun quiet = runWithSpeaker("0.5 key F3\n2 key F10\n2.5 key F10\n");
    EXPECT_TRUE(quiet.on.empty());
    EXPECT_EQ(quiet.writes, 0u);
    // Two beeps a second apart: two stretches of sound, nothing in the second between them.
    const SpeakerRun two =
        runWithSpeaker("0.5 key F3\n1 key F2\n2 key F2\n3 key F10\n3.5 key F10\n");
    ASSERT_EQ(two.on.size(), 2u);
    const double written = static_cast<double>(two.samples.size()) / rate;
    EXPECT_LT(written, 2 * (two.off[0] - two.on[0] + 0.07));
}

}  // namespace
