// The receiving half of the software terminal unit on its own: the characters it hands over,
// and when, whatever way the stream's samples come in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tu/afsk_receiver.h"
#include "tu/audio_file_reader.h"
#include "tu/sample_clock.h"
#include "tu_stream_source.h"

namespace {

const std::string samples = std::string(RTTY_SOURCE_DIR) + "/samples/";

std::vector<float> recording(const std::string& name) {
    tu::AudioFileReader reader(samples + name);
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    audio.resize(reader.read(audio));
    return audio;
}

struct Reception {
    std::vector<tu::LineCharacter> characters;  // each at the time it was handed over
    pc::Ticks endKnownAtStart = 0;
    pc::Ticks end = 0;
};

// Runs the receiver on its own clock as the machine would, the UART set to `settings` at
// `frameAt`, until nothing is left to do.
Reception receive(std::unique_ptr<tu::SampleSource> source, const pc::LineSettings& settings,
                  pc::Ticks frameAt) {
    tu::AfskReceiver receiver({}, std::move(source));
    Reception r;
    r.endKnownAtStart = receiver.streamEnd();
    pc::Ticks now = 0;
    bool framed = false;
    for (pc::Ticks next = receiver.nextEventTime(); next != pc::never || !framed;
         next = receiver.nextEventTime()) {
        if (!framed && next > frameAt) {
            receiver.setFrame(now = frameAt, tu::Frame::from(settings));
            framed = true;
            continue;
        }
        now = std::max(now, next);
        if (const auto c = receiver.runEvent(now))
            r.characters.push_back({now, c->byte, c->errors});
    }
    r.end = receiver.streamEnd();
    return r;
}

// Sizes of the reads' answers in turn: mostly fewer than a block, sometimes nothing yet.
const std::vector<std::size_t> dribbles{37, 0, 1, 200, 13, 0, 90, 400, 160, 3};

TEST(Receiver, AStreamThatComesInDribblesDecodesAsTheWholeFileOnTheSameTimes) {
    struct Case {
        const char* recording;
        pc::LineSettings settings;
    };
    const Case cases[] = {
        {"qso_45baud.wav", pc::lineSettingsFrom(2560, 0x04)},
        {"ascii_110baud.wav", pc::lineSettingsFrom(1047, 0x3E)},
    };
    const pc::Ticks frameAt = pc::ticksPerSecond / 2;
    for (const Case& c : cases) {
        const auto audio = recording(c.recording);
        const auto whole = receive(std::make_unique<tu::SampleBuffer>(audio), c.settings, frameAt);
        const auto dribbled = receive(
            std::make_unique<tu_testing::DribblingSource>(audio, dribbles), c.settings, frameAt);
        ASSERT_GT(whole.characters.size(), 100u) << c.recording;
        EXPECT_EQ(dribbled.characters, whole.characters) << c.recording;
        // A stream's end is known once it has come, the file's at once: the same.
        const pc::Ticks end = tu::ticksOfSample(static_cast<std::int64_t>(audio.size()), 8000);
        EXPECT_EQ(whole.endKnownAtStart, end) << c.recording;
        EXPECT_EQ(dribbled.endKnownAtStart, pc::never) << c.recording;
        EXPECT_EQ(dribbled.end, end) << c.recording;
    }
}

TEST(Receiver, SamplesTheStreamLostArePutBackAsSilenceSoThatWhatFollowsKeepsItsTime) {
    const auto audio = recording("qso_45baud.wav");
    const std::size_t lostFrom = 10 * 8000 + 123, lostCount = 3 * 8000 + 45;
    auto silenced = audio;
    std::fill_n(silenced.begin() + lostFrom, lostCount, 0.0f);
    const auto settings = pc::lineSettingsFrom(2560, 0x04);
    const pc::Ticks frameAt = pc::ticksPerSecond / 2;
    const auto expected = receive(std::make_unique<tu::SampleBuffer>(silenced), settings, frameAt);
    const auto gapped =
        receive(std::make_unique<tu_testing::DribblingSource>(audio, dribbles, lostFrom, lostCount),
                settings, frameAt);
    ASSERT_GT(expected.characters.size(), 100u);
    EXPECT_EQ(gapped.characters, expected.characters);
    EXPECT_EQ(gapped.end, expected.end);
}

}  // namespace
