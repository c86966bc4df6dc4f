// The audio files: what the reader takes (formats, rates, channels, resampling), what it
// refuses and with which message, and the writer.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "pc/user_error.h"
#include "support/tone_correlator.h"
#include "tu/audio_file_reader.h"
#include "tu/fir_decimator.h"
#include "tu/tu_settings.h"
#include "tu/wav_writer.h"

namespace {

// The name is made of the process id alone, so two objects alive in one process would share the
// directory, and the first to go would delete the other's files. Each test here therefore makes
// one and keeps it to its end.
class TemporaryDirectory {
  public:
    TemporaryDirectory()
        : path_(std::filesystem::temp_directory_path() /
                ("rtty_audio_" + std::to_string(getpid()))) {
        // A directory already there under this name is no error; it is used along with the files
        // it holds.
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    // Gives a plain string, so that a test can join message text to the path with + or put it into
    // the name itself.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A second of a 1 kHz tone at amplitude 0.5 in the channel given (every one where -1),
// silence in the others.
void writeTone(const std::string& path, int format, int rate, int channels, double seconds = 1,
               int toneChannel = 0) {
    // The tone always has 1000 cycles a second, whatever the rate. A channel number the file does
    // not have matches none in the loop and leaves every channel silent. ASSERT_NE returns from
    // this function only: after a failed open the calling test goes on without the file.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // With 0 seconds there are no frames, and the file is a header with no audio after it.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> data(frames * static_cast<std::size_t>(channels), 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            if (toneChannel >= 0 && c != toneChannel) continue;
            // Samples are interleaved: in a stereo file, frame 3 of the right channel is at 3 * 2
            // + 1 = 7.
            data[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(
                    0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate));
        }
    }
    // The count is in frames, not samples, so it is not multiplied by the channels.
    sf_writef_float(file, data.data(), static_cast<sf_count_t>(frames));
    // Closing completes the file, so it has to come before a reader opens the path.
    sf_close(file);
}

// The message with which the reader refuses the file, or nothing if it opens. The constructor
// alone is tried, without a read; an exception of another type is not caught and fails the test.
std::optional<std::string> openError(const std::string& path) {
    try {
        tu::AudioFileReader reader(path);
    } catch (const pc::UserError& e) {
        return e.what();
    }
    return std::nullopt;
}

// The level of the 1 kHz tone in the first half second of the audio read, and at its start.
std::pair<float, float> toneLevels(const std::vector<float>& audio) {
    // The audio is taken to be at 8000 Hz and must hold at least 4400 samples; the callers pass
    // 9000. The short correlator sees only the first 40 samples, 5 ms or five cycles of the tone,
    // so a delay that put silence there would lower the second value.
    support::ToneCorrelator tone(1000, 8000, 400), early(1000, 8000, 40);
    float level = 0, start = 0;
    for (std::size_t i = 0; i < 4400; ++i)
        level = tone.push(audio[i]);
    for (std::size_t i = 0; i < 40; ++i)
        start = early.push(audio[i]);
    return {level, start};
}

TEST(AudioFileReader, ReadsAnyFormatRateAndChannelsAtTheModemsRate) {
    struct Case {
        const char* name;
        int format, rate, channels;
    };
    // In the two-channel files the tone is in the left channel only, so the 0.5 expected below
    // also shows that the reader chose that channel: a mix with the silent one would give 0.25.
    const Case cases[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2},
        {"low.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 1},
        {"88k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 88200, 1},
        {"96k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2},
        {"192k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192000, 1},
    };
    TemporaryDirectory dir;
    for (const Case& c : cases) {
        writeTone(dir / c.name, c.format, c.rate, c.channels);
        tu::AudioFileReader reader(dir / c.name);
        EXPECT_EQ(reader.fileRate(), c.rate) << c.name;
        EXPECT_NEAR(static_cast<double>(reader.length()), 8000, 1) << c.name;
        // Longer than the second of audio, so that one read takes it all and returns the short
        // count, and the next returns 0.
        std::vector<float> audio(9000);
        const std::size_t got = reader.read(audio);
        EXPECT_EQ(static_cast<std::int64_t>(got), reader.length()) << c.name;
        EXPECT_EQ(reader.read(audio), 0u) << c.name;
        // The tone, at its level, where it was in time: no delay from the resampler.
        const auto [level, start] = toneLevels(audio);
        EXPECT_NEAR(level, 0.5, 0.02) << c.name;
        EXPECT_NEAR(start, 0.5, 0.1) << c.name;
    }
}

TEST(AudioFileReader, HearsTheChannelThatCarriesTheSignalBothWhereBothDoOrTheOneForced) {
    using tu::InputChannel;
    struct Case {
        int toneChannel;  // -1: both
        InputChannel asked, chosen;
        double level;
    };
    // A mix is the mean of the two channels: a tone of 0.5 in both stays 0.5, in one alone it
    // gives (0 + 0.5) / 2 = 0.25. Forcing the left while the tone is on the right gives silence,
    // which shows that the choice asked for is not overruled.
    const Case cases[] = {
        {0, InputChannel::automatic, InputChannel::left, 0.5},
        {1, InputChannel::automatic, InputChannel::right, 0.5},
        {-1, InputChannel::automatic, InputChannel::mix, 0.5},
        {1, InputChannel::left, InputChannel::left, 0},
        {1, InputChannel::right, InputChannel::right, 0.5},
        {1, InputChannel::mix, InputChannel::mix, 0.25},
    };
    TemporaryDirectory dir;
    for (const Case& c : cases) {
        // Each case writes over the same file; the reader of the case before is gone by then.
        const std::string path = dir / "stereo.wav";
        writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 1, c.toneChannel);
        tu::AudioFileReader reader(path, 8000, c.asked);
        EXPECT_EQ(reader.channel(), c.chosen) << c.toneChannel;
        std::vector<float> audio(9000);
        reader.read(audio);
        // From the first sample on: the choice is made before anything is read.
        const auto [level, start] = toneLevels(audio);
        EXPECT_NEAR(level, c.level, 0.02) << c.toneChannel;
        EXPECT_NEAR(start, c.level, 0.1) << c.toneChannel;
    }
    // Silence in both: nothing to choose by yet, both mixed.
    writeTone(dir / "silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 1, 5);
    // Channel 5, asked for above, is neither 0 nor 1, so writeTone wrote zeros only. The value
    // stays at automatic to say that no choice has been made.
    EXPECT_EQ(tu::AudioFileReader(dir / "silent.wav").channel(), InputChannel::automatic);
    EXPECT_EQ(tu::inputChannelNamed("right"), InputChannel::right);
    EXPECT_EQ(tu::inputChannelNamed("centre"), std::nullopt);
}

TEST(FirDecimator, GivesTheFilterAtEveryFactorthSampleHoweverTheInputIsSplit) {
    // Taps of no symmetry, so that a reversed filter shows; more input than the history keeps.
    std::vector<float> taps(21);
    // Sixty-fourths are exact in a float, so the taps themselves add no rounding error.
    for (std::size_t j = 0; j < taps.size(); ++j)
        taps[j] = static_cast<float>(j + 1) / 64.0f;
    std::vector<float> input(20000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) +
                                      0.3 * std::cos(1.1 * static_cast<double>(i)));
    for (const int factor : {2, 6}) {
        // The reference is the plain convolution, worked out in double: output k belongs to input
        // sample n = k * factor, starting with sample 0, and what comes before the input counts as
        // zero. Factor 2 gives 10000 outputs from the 20000 samples, factor 6 gives 3334.
        std::vector<double> expected;
        for (std::size_t n = 0; n < input.size(); n += static_cast<std::size_t>(factor)) {
            double y = 0;
            // The test of j <= n also keeps the unsigned n - j from wrapping round at the start.
            for (std::size_t j = 0; j < taps.size() && j <= n; ++j)
                y += double{taps[j]} * input[n - j];
            expected.push_back(y);
        }
        // Chunks of 1 are shorter than either factor, so some pushes yield no output and the
        // position must carry over; 5 divides by neither factor, so the outputs fall at changing
        // places in the chunk; 4096 leaves a shorter last chunk of 3616.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            tu::FirDecimator decimator(factor, taps);
            std::vector<float> out;
            for (std::size_t at = 0; at < input.size(); at += chunk)
                decimator.push(
                    std::span<const float>(input).subspan(at, std::min(chunk, input.size() - at)),
                    out);
            // The outputs of all pushes are appended to one vector, so a sample lost or doubled at
            // a chunk's edge shows in the size.
            ASSERT_EQ(out.size(), expected.size()) << factor << " " << chunk;
            for (std::size_t k = 0; k < out.size(); ++k)
                ASSERT_NEAR(out[k], expected[k], 1e-4) << factor << " " << chunk << " " << k;
        }
    }
}

TEST(AudioFileReader, RefusesWhatItCannotUseWithAOneLineMessage) {
    TemporaryDirectory dir;
    writeTone(dir / "good.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1);
    std::filesystem::create_directory(dir / "folder.wav");
    std::ofstream(dir / "text.wav") << "this is not audio\n";
    {
        // The first 30 bytes end inside the 44-byte WAV header, before any audio. The file still
        // begins as a WAV file does, unlike text.wav, and so gets another message.
        std::ifstream whole(dir / "good.wav", std::ios::binary);
        std::string bytes(30, '\0');
        whole.read(bytes.data(), 30);
        std::ofstream(dir / "header.wav", std::ios::binary) << bytes;
    }
    writeTone(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0);
    writeTone(dir / "fast.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000, 1, 0.1);
    writeTone(dir / "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, 0.1);
    struct Case {
        std::string name, message;  // the message after "PATH: ", or its beginning
    };
    // missing.wav is never created. A message that ends in an open bracket is followed by a reason
    // whose wording is not compared.
    const Case cases[] = {
        {"missing.wav", "no such file"},
        {"folder.wav", "is a directory, not an audio file"},
        {"text.wav", "not an audio file (Format not recognised.)"},
        {"header.wav", "damaged or truncated audio file ("},
        {"empty.wav", "holds no audio"},
        {"fast.wav", "sample rate 384000 Hz is out of range (8000 to 192000 Hz)"},
        {"slow.wav", "sample rate 4000 Hz is out of range (8000 to 192000 Hz)"},
    };
    for (const Case& c : cases) {
        const auto error = openError(dir / c.name);
        // An assertion, because the lines after it dereference the error.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
        const std::string expected = (dir / c.name) + ": " + c.message;
        EXPECT_EQ(error->substr(0, expected.size()), expected);
    }
}

TEST(AudioFileReader, AFileCutShortInItsDataPlaysWhatItHolds) {
    TemporaryDirectory dir;
    writeTone(dir / "good.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1);
    std::ifstream whole(dir / "good.wav", std::ios::binary);
    // The header of 44 bytes and 3000 samples of two bytes. The header still announces 8000
    // samples, so the length has to come from what is there; at 8000 Hz nothing is resampled and
    // the count is exact.
    std::string bytes(44 + 2 * 3000, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir / "cut.wav", std::ios::binary) << bytes;
    tu::AudioFileReader reader(dir / "cut.wav");
    EXPECT_EQ(reader.length(), 3000);
}

TEST(TerminalUnitSettings, TonesAndRatesOutOfRangeAreRefused) {
    struct Case {
        tu::Settings settings;
        const char* message;  // nothing: accepted
    };
    // Each case starts from the default settings and differs only in the fields its lambda sets.
    const auto with = [](auto change) {
        tu::Settings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {{}, nullptr},
        {with([](tu::Settings& s) { s.markHz = 200; }),
         "mark 200 Hz is out of range (300 Hz to 3000 Hz)"},
        {with([](tu::Settings& s) { s.markHz = 3001; }),
         "mark 3001 Hz is out of range (300 Hz to 3000 Hz)"},
        {with([](tu::Settings& s) { s.shiftHz = 1500; }),
         "shift 1500 Hz is out of range (50 Hz to 1000 Hz)"},
        {with([](tu::Settings& s) {
             // The mark and the shift are each within their own limits; it is their sum, 3000 +
             // 850 = 3850, that is refused.
             s.markHz = 3000;
             s.shiftHz = 850;
         }),
         "space 3850 Hz is out of range (100 Hz to 3600 Hz)"},
        {with([](tu::Settings& s) {
             s.markHz = 2125;
             s.reverse = true;
         }),
         nullptr},
        {with([](tu::Settings& s) {  // reversed, the mark is the upper tone
             // The setting gives the lower tone in either sense, so here 3000 + 850 = 3850 is the
             // mark, and the message names the mark.
             s.markHz = 3000;
             s.shiftHz = 850;
             s.reverse = true;
         }),
         "mark 3850 Hz is out of range (100 Hz to 3600 Hz)"},
        {with([](tu::Settings& s) {
             // A mark of 0 would be out of range if set, but is not checked when the mark is to be
             // searched for.
             s.autoMark = true;
             s.markHz = 0;
         }),
         nullptr},
        {with([](tu::Settings& s) { s.sampleRate = 96000; }),
         "audio rate 96000 Hz is out of range (8000 to 48000 Hz)"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> error;
        try {
            tu::validateSettings(c.settings);
        } catch (const pc::UserError& e) {
            error = e.what();
        }
        if (c.message) {
            EXPECT_EQ(error, std::optional<std::string>(c.message));
        } else {
            // The text after << is evaluated only when the check fails, so an empty error is not
            // dereferenced.
            EXPECT_FALSE(error) << *error;
        }
    }
}

TEST(WavWriter, WritesWhatTheReaderReadsBackAndRefusesAPathItCannotWrite) {
    TemporaryDirectory dir;
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1000.0f - 0.5f;
    {
        // The block ends the writer's life, and so finishes the file, before the reader opens it.
        tu::WavWriter writer(dir / "out.wav", 8000);
        writer.write(ramp);
    }
    tu::AudioFileReader reader(dir / "out.wav");
    std::vector<float> back(1000);
    ASSERT_EQ(reader.read(back), 1000u);
    // The tolerance is one step of 16-bit audio.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(back[i], ramp[i], 1.0 / 32768);
    try {
        tu::WavWriter writer(dir / "no/such/folder/out.wav", 8000);
        // Reached only if the constructor did not throw.
        FAIL() << "opened";
    } catch (const pc::UserError& e) {
        // The start of the message is joined to the path as if it were part of the file name,
        // which gives the same text; found at position 0, it begins the message.
        EXPECT_EQ(std::string(e.what()).find(dir / "no/such/folder/out.wav: cannot write ("), 0u)
            << e.what();
    }
}

}  // namespace
