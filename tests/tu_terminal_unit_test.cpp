// The software terminal unit on a machine running the terminal program: recordings decoded
// into the receive window, and what the program sends rendered as audio.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel_model.h"
#include "control/program.h"
#include "edit_distance.h"
#include "machine_decode.h"
#include "pc/machine.h"
#include "scene.h"
#include "station_text.h"
#include "support/tone_correlator.h"
#include "tu/afsk_terminal_unit.h"
#include "tu/audio_file_reader.h"
#include "tu/sample_clock.h"
#include "tu/wav_writer.h"
#include "tu_stream_source.h"
#include "typed_keys.h"

namespace {

const std::string samples = std::string(RTTY_SOURCE_DIR) + "/samples/";

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<tu::SampleSource> recording(const std::string& name) {
    return std::make_unique<tu::AudioFileReader>(samples + name);
}

// A file of its own for each test, removed at the end.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("rtty_tu_" + std::to_string(getpid()) + "_" + name)) {}
    ~TemporaryFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

TEST(TerminalUnit, DecodesTheShippedRecordingsIntoTheReceiveWindow) {
    struct Case {
        const char* recording;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"qso_45baud.wav", "F1", "qso_45baud.txt"},
        {"ascii_110baud.wav", "F3", "ascii_110baud.txt"},
    };
    // Their sender keeps figures case across a space ("599 599" has one FIGS).
    tu::Settings keepingCase;
    keepingCase.ltrsAfterSpace = false;
    for (const Case& c : cases) {
        const auto run = channel::runTerminal(keepingCase, recording(c.recording), nullptr,
                                              std::string("0.5 key ") + c.key + "\n");
        EXPECT_EQ(run.transcript, fileText(samples + c.text)) << c.recording;
    }
}

TEST(TerminalUnit, ThePrintedTextLeavesOutTheWindowsWrapsAndKeepsItsLineEnds) {
    // The window wraps after column 79 with no line break received: a row of 100 letters shows
    // as two rows, and one of exactly 80 followed by a line end leaves an empty row.
    const std::string full(80, 'E');
    const std::string text = std::string(100, 'T') + "\n" + full + "\nRYRY\n" + full + "X\n";
    channel::Scene scene;
    scene.text = text;
    scene.channel.snrDb = 100;
    const channel::SceneAudio audio = channel::renderScene(scene);
    ASSERT_EQ(audio.sent, text);
    const auto run = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio.audio),
                                          nullptr, "0.5 key F1\n");
    EXPECT_EQ(run.transcript, std::string(80, 'T') + "\n" + std::string(20, 'T') + "\n" + full +
                                  "\n\nRYRY\n" + full + "\nX\n");
    EXPECT_EQ(run.printed, text);
}

TEST(TerminalUnit, TheRunEndsTwoSecondsAfterTheRecording) {
    tu::AudioFileReader probe(samples + "qso_45baud.wav");
    const double seconds = static_cast<double>(probe.length()) / tu::modemRate;
    const auto run = channel::runTerminal({}, recording("qso_45baud.wav"), nullptr, "0.5 key F1\n");
    EXPECT_NEAR(run.seconds, seconds + 2, 0.05);
}

TEST(TerminalUnit, AStreamWithoutALengthEndsTheRunTwoSecondsAfterItHasEnded) {
    std::vector<float> audio(5 * 8000 + 77, 0.0f);
    pc::Machine machine;
    tu::AfskTerminalUnit terminalUnit(
        {}, std::make_unique<tu_testing::DribblingSource>(audio, std::vector<std::size_t>{90, 0}),
        nullptr);
    terminalUnit.attach(machine);
    terminalUnit.stopAfterRecording(2 * pc::ticksPerSecond);
    EXPECT_EQ(terminalUnit.recordingEnd(), pc::never);
    EXPECT_EQ(machine.run([](pc::Machine& m) { control::runProgramWith(m, {}); }),
              pc::Machine::RunEnd::stopped);
    const pc::Ticks end = tu::ticksOfSample(static_cast<std::int64_t>(audio.size()), 8000);
    EXPECT_EQ(terminalUnit.recordingEnd(), end);
    EXPECT_NEAR(static_cast<double>(machine.now() - end) / pc::ticksPerSecond, 2, 0.01);
}

TEST(TerminalUnit, ARecordingCutInTheMiddleOfACharacterEndsTheRunCleanly) {
    tu::AudioFileReader reader(samples + "qso_45baud.wav");
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    audio.resize(audio.size() / 2 + 517);
    const auto run = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio), nullptr,
                                          "0.5 key F1\n");
    const std::string whole = fileText(samples + "qso_45baud.txt");
    ASSERT_GT(run.transcript.size(), 40u);
    // What came is the beginning of the text, up to the last character that was whole.
    const std::string shown = run.transcript.substr(0, run.transcript.size() - 1);
    EXPECT_EQ(whole.substr(0, shown.size()), shown);
}

TEST(TerminalUnit, AModeChosenLateDecodesFromTheMomentItWasChosen) {
    // The text starts after 1 s; at 3 s, 20 characters of it have gone by.
    const auto run =
        channel::runTerminal({}, recording("ascii_110baud.wav"), nullptr, "3 key F3\n");
    const std::string whole = fileText(samples + "ascii_110baud.txt");
    ASSERT_GT(run.transcript.size(), 60u);
    const std::size_t missed = whole.size() - run.transcript.size();
    EXPECT_GE(missed, 18u);
    EXPECT_LE(missed, 23u);
    EXPECT_EQ(whole.substr(missed), run.transcript);
}

// The envelopes of the two tones over the 40 ms ending at `seconds`.
std::pair<float, float> tonesAt(const std::vector<float>& audio, double seconds) {
    support::ToneCorrelator mark(2125, 8000, 320), space(2295, 8000, 320);
    float m = 0, s = 0;
    const auto end = static_cast<std::size_t>(seconds * 8000);
    for (std::size_t i = end - 320; i < end; ++i) {
        m = mark.push(audio[i]);
        s = space.push(audio[i]);
    }
    return {m, s};
}

// Keeps what it is given, and gives up on a run that writes more than a minute of audio.
class BoundedSink : public tu::SampleSink {
  public:
    explicit BoundedSink(std::vector<float>& audio) : audio_(audio) {}
    int rate() const override { return 8000; }
    void write(std::span<const float> samples) override {
        audio_.insert(audio_.end(), samples.begin(), samples.end());
        if (audio_.size() > 60 * 8000) throw std::runtime_error("the run writes audio for ever");
    }

  private:
    std::vector<float>& audio_;
};

TEST(TerminalUnit, AScriptWithoutEndStopsWhenNothingMoreCanHappenWithTheAudioUpToThere) {
    // Without a recording only the keys can wake the program; after the last one it waits for
    // nothing, as it does on the scripted line, however long the transmitter could write.
    std::vector<float> audio;
    const auto run = channel::runTerminal({}, nullptr, std::make_unique<BoundedSink>(audio),
                                          "0.5 key F1\n1 key F5\n1.1 type RYRY\n3 key F10\n");
    EXPECT_NEAR(run.seconds, 3.0, 0.01);
    ASSERT_NEAR(static_cast<double>(audio.size()) / 8000, 3.02, 0.01);
    const auto [keyedMark, keyedSpace] = tonesAt(audio, 2.5);
    EXPECT_GT(keyedMark, 0.4f) << "the transmitter idles on mark after the text";
    EXPECT_LT(keyedSpace, 0.05f);
    EXPECT_EQ(audio.back(), 0.0f) << "released at the end";
}

TEST(TerminalUnit, SendsSilenceUnkeyedMarkWhenIdleSpaceForTheBreakAndTheTypedText) {
    TemporaryFile sent("sent.wav");
    const std::string keys =
        "0.5 key F1\n"
        "1 key F5\n"
        "2 type RYRY CQ DE URCALL\\r\n"
        "8 key F6\n"
        "16 key F10\n"
        "17 end\n";
    channel::runTerminal({}, nullptr, std::make_unique<tu::WavWriter>(sent.path(), 8000), keys);

    tu::AudioFileReader reader(sent.path());
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    ASSERT_NEAR(static_cast<double>(audio.size()) / 8000, 17, 0.1);
    for (std::size_t i = 0; i < 8000; ++i)
        ASSERT_EQ(audio[i], 0.0f) << "keyed before F5, at sample " << i;
    const auto [idleMark, idleSpace] = tonesAt(audio, 1.5);
    EXPECT_GT(idleMark, 0.4f);
    EXPECT_LT(idleSpace, 0.05f);
    // The Morse identification's dashes hold space longer than any character does.
    int longestSpace = 0, run = 0;
    for (double t = 8.04; t < 15; t += 0.01) {
        const auto [m, s] = tonesAt(audio, t);
        run = s > m ? run + 1 : 0;
        longestSpace = std::max(longestSpace, run);
    }
    EXPECT_GE(longestSpace, 12);  // 120 ms of space after the 40 ms window filled
    for (std::size_t i = audio.size() - 800; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], 0.0f) << "still keyed at the end, at sample " << i;

    // Our own receiver copies what was sent (the identification shows as framing marks).
    const auto heard = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio), nullptr,
                                            "0.5 key F1\n");
    EXPECT_EQ(heard.transcript.substr(0, 18), "RYRY CQ DE URCALL\n") << heard.transcript;
}

TEST(TerminalUnit, ReversedSendsAndReadsTheSamePairWithMarkAndSpaceSwapped) {
    for (const bool reverse : {false, true}) {
        tu::Settings settings;  // mark 2125: reversed, mark 2295 Hz and space 2125 Hz
        settings.reverse = reverse;
        TemporaryFile sent("reversed.wav");
        channel::runTerminal(settings, nullptr, std::make_unique<tu::WavWriter>(sent.path(), 8000),
                             "0.5 key F1\n1 key F5\n2 type CQ CQ DE URCALL\\r\n7 key F10\n8 end\n");
        tu::AudioFileReader reader(sent.path());
        std::vector<float> audio(static_cast<std::size_t>(reader.length()));
        reader.read(audio);
        const auto [low, high] = tonesAt(audio, 1.5);  // keyed and idle: the mark
        EXPECT_GT(reverse ? high : low, 0.4f) << reverse;
        EXPECT_LT(reverse ? low : high, 0.05f) << reverse;
        const auto heard = channel::runTerminal(settings, std::make_unique<tu::SampleBuffer>(audio),
                                                nullptr, "0.5 key F1\n");
        EXPECT_EQ(heard.transcript.substr(0, 16), "CQ CQ DE URCALL\n") << reverse;
    }
}

// Our transmitter as a person types into it, two to five keys a second, so that the line
// idles in mark for a varying time between characters; our receiver reads it back, clean and
// at +10 dB.
TEST(TerminalUnit, ReadsBackItsOwnTransmissionTypedAtAPersonsPace) {
    const std::string text = channel::stationText(300, 11);
    const channel::TypedKeys typed = channel::typedKeys(text, 2, 2, 5, 12);
    const double end = typed.lastSeconds + 2;
    std::vector<float> audio;
    {
        TemporaryFile sent("typed.wav");
        channel::runTerminal({}, nullptr, std::make_unique<tu::WavWriter>(sent.path(), 8000),
                             "0.5 key F1\n1 key F5\n" + typed.lines + std::to_string(end) +
                                 " key F10\n" + std::to_string(end + 1) + " end\n");
        tu::AudioFileReader reader(sent.path());
        audio.resize(static_cast<std::size_t>(reader.length()));
        reader.read(audio);
    }
    for (const double snr : {100.0, 10.0}) {
        channel::ChannelSettings noise;
        noise.snrDb = snr;
        noise.seed = 13;
        const auto heard = channel::runTerminal(
            {}, std::make_unique<tu::SampleBuffer>(channel::passThroughChannel(audio, 8000, noise)),
            nullptr, "0.5 key F1\n");
        const auto errors =
            channel::characterErrors(channel::murrayPrintable(text), heard.transcript);
        EXPECT_LE(errors.errors, snr > 50 ? 0u : 1u) << snr << " dB:\n" << heard.transcript;
    }
}

}  // namespace
