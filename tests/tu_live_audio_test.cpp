// Live audio through a real ALSA stack: PCMs of ALSA's `file` plugin (on `null`) in an
// ~/.asoundrc of the test's own, so the samples that reach the device and those it gives are
// files that the test writes and reads. `null` is not paced: nothing here depends on how fast
// a device goes. Devices that fail (xruns, unplugged) are streams of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "pc/uart.h"
#include "pc/user_error.h"
#include "station_text.h"
#include "tu/afsk_demodulator.h"
#include "tu/alsa_capture.h"
#include "tu/alsa_playback.h"
#include "tu/audio_devices.h"

namespace {

namespace fs = std::filesystem;

// The test's HOME, set before ALSA first reads its configuration, with the PCMs the tests use.
const fs::path& alsaHome() {
    // The lambda runs once, on the first call, and later calls give the same path. Tests also call
    // this for its effect alone, so that HOME is set before they touch ALSA.
    static const fs::path home = [] {
        // The process id keeps test runs going on at the same time out of each other's files.
        const fs::path path = fs::temp_directory_path() / ("rtty_alsa_" + std::to_string(getpid()));
        fs::create_directories(path);
        // The stream is a temporary, closed at the end of the statement, so the configuration is
        // on disk before HOME points at it. Format raw means bare samples with no header, which is
        // what writeFloats and readFloats handle.
        std::ofstream(path / ".asoundrc")
            << "pcm.rtty_in { type file slave.pcm \"null\" file \"/dev/null\" infile \""
            << (path / "in.f32").string() << "\" format \"raw\" }\n"
            << "pcm.rtty_out { type file slave.pcm \"null\" file \"" << (path / "out.f32").string()
            << "\" format \"raw\" }\n";
        setenv("HOME", path.c_str(), 1);
        return path;
    }();
    return home;
}

struct HomeRemover {
    ~HomeRemover() {
        std::error_code ignored;
        fs::remove_all(alsaHome(), ignored);
    }
} removeHomeAtExit;

// The temporary stream is flushed and closed when the statement ends, so a device opened next
// finds the whole file.
void writeFloats(const fs::path& path, const std::vector<float>& samples) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

// The sample count comes from the file's size, with a trailing part of a float left out;
// fs::file_size throws if the file is missing.
std::vector<float> readFloats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples(fs::file_size(path) / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

// A sawtooth that repeats every 1000 samples, from -0.5 up to 0.499: sample 1250 is 250 / 1000 -
// 0.5 = -0.25. Neighbours always differ, so a sample lost, doubled or moved shows up in an exact
// comparison.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
    return samples;
}

TEST(AudioTarget, FilesAndDevicesByName) {
    const struct {
        const char* argument;
        bool file;
    } cases[] = {
        {"default", false},  {"plughw:1,0", false},   {"hw:CARD=Codec,DEV=0", false},
        {"rig_usb", false},  {"qso.wav", true},       {"QSO.FLAC", true},
        {"take.ogg", true},  {"dir/recording", true}, {"./recording", true},
        {"/dev/null", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tu::namesAudioFile(c.argument), c.file) << c.argument;
    // A file that exists is a file, whatever its name.
    const fs::path here = fs::current_path();
    // The bare name has neither a slash nor an extension, so only its presence in the current
    // directory can make it a file. The directory is put back afterwards for the tests that
    // follow.
    fs::current_path(alsaHome());
    std::ofstream("recording") << "x";
    EXPECT_TRUE(tu::namesAudioFile("recording"));
    fs::current_path(here);
}

TEST(AudioDevices, TheUsersOwnPcmsAreListed) {
    alsaHome();
    bool in = false, out = false;
    for (const auto& device : tu::listAudioDevices()) {
        in = in || device.name == "rtty_in";
        out = out || device.name == "rtty_out";
    }
    EXPECT_TRUE(in && out);
}

TEST(AlsaCapture, GivesTheDevicesSamplesAfterItsLeadOfSilence) {
    // The device is read in stereo (as `null` offers it): the same on both channels.
    const std::vector<float> recording = ramp(12000);
    std::vector<float> stereo;
    for (const float sample : recording)
        stereo.insert(stereo.end(), {sample, sample});
    writeFloats(alsaHome() / "in.f32", stereo);
    auto report = std::make_shared<tu::LiveAudioReport>();
    tu::AlsaCapture capture("rtty_in", 300, report);
    EXPECT_EQ(report->status().inputRate, 8000);
    std::vector<float> got;
    // Uneven sizes put the block edges at changing offsets. Full blocks of 7, 160 and 1 end at
    // sample 168, so the 2000 after them runs across the end of the 300 samples of lead.
    const std::size_t sizes[] = {7, 160, 1, 2000};
    for (int turn = 0; got.size() < 300 + recording.size(); ++turn) {
        ASSERT_EQ(capture.takeLost(), 0);
        std::vector<float> block(sizes[turn % 4]);
        // A read may give fewer samples than asked, or none, so the block is cut to what came
        // before it is appended.
        block.resize(capture.read(block));
        got.insert(got.end(), block.begin(), block.end());
        // Bounds the loop if the device stops giving samples, since the loop itself ends only on
        // the amount received.
        ASSERT_LT(turn, 100000);
    }
    EXPECT_FALSE(capture.ended());
    ASSERT_GE(got.size(), 300 + recording.size());
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 300), std::vector<float>(300, 0.0f));
    EXPECT_EQ(std::vector<float>(got.begin() + 300, got.begin() + 300 + 12000), recording);
}

TEST(AlsaPlayback, WritesWhatItIsGivenToTheDevice) {
    const fs::path written = alsaHome() / "out.f32";
    auto report = std::make_shared<tu::LiveAudioReport>();
    const std::vector<float> audio = ramp(8000);
    {
        tu::AlsaPlayback playback("rtty_out", 8000, report);
        EXPECT_EQ(playback.rate(), 8000);
        // 8000 samples are exactly 50 blocks of 160, so subspan never reaches past the end.
        for (std::size_t i = 0; i < audio.size(); i += 160)
            playback.write(std::span<const float>(audio).subspan(i, 160));
        playback.close();
    }
    const std::vector<float> played = readFloats(written);
    // The file may hold more than was written to the playback; only its first 8000 samples are
    // compared.
    ASSERT_GE(played.size(), audio.size());
    // Each sample as a 32-bit float: exact.
    EXPECT_EQ(std::vector<float>(played.begin(), played.begin() + 8000), audio);
    EXPECT_EQ(report->status().underruns + report->status().droppedFrames, 0);
}

TEST(AlsaDevices, ADeviceThatCannotBeOpenedIsAUserErrorNamingIt) {
    alsaHome();
    auto report = std::make_shared<tu::LiveAudioReport>();
    try {
        tu::AlsaCapture("rtty_no_such_pcm", 0, report);
        FAIL() << "opened";
    } catch (const pc::UserError& e) {
        EXPECT_NE(std::string(e.what()).find("rtty_no_such_pcm"), std::string::npos) << e.what();
    }
    EXPECT_THROW(tu::AlsaPlayback("rtty_no_such_pcm", 8000, report), pc::UserError);
}

// ---------------------------------------------------------------- devices that fail

// A device's stream whose answers the test sets: each read or write gives the next of
// `results` (a count of frames, or an error), then whatever the last was.
struct Script {
    // Must hold at least one entry before the first read or write, because next() takes the front
    // without looking; the last entry is never removed.
    std::deque<long> results;
    long queued = 0;
    int recovered = 0;
    // Counts successful openings only: an attempt while `openable` is false leaves it as it was.
    int opened = 0;
    bool openable = true;
    int rate = 8000;
    long framesRead = 0;
};

// Holds the script by reference, so answers and counts carry over when the device is closed and
// opened again, and a test can change them midway. The script must outlive the stream.
class ScriptedStream : public tu::PcmStream {
  public:
    explicit ScriptedStream(Script& script) : script_(script) {}
    int rate() const override { return script_.rate; }
    long read(std::span<float> out) override {
        const long n = next(static_cast<long>(out.size()));
        for (long i = 0; i < n; ++i)
            out[static_cast<std::size_t>(i)] = 0.25f;
        // An error is negative and must not lower the count of frames; the loop above does not run
        // for one either.
        script_.framesRead += std::max(n, 0L);
        return n;
    }
    long write(std::span<const float> in) override { return next(static_cast<long>(in.size())); }
    long queued() override { return script_.queued; }
    int recover(int) override {
        ++script_.recovered;
        return 0;
    }
    void drain() override {}

  private:
    // With {160, -EPIPE, 160}, successive calls give 160, the error, then 160 for good. A count is
    // cut to what was asked, so 960 scripted and 160 asked gives 160; zero and errors pass as they
    // are.
    long next(long asked) {
        long result = script_.results.front();
        if (script_.results.size() > 1) script_.results.pop_front();
        return result > 0 ? std::min(result, asked) : result;
    }
    Script& script_;
};

tu::PcmOpener openerOf(Script& script) {
    return [&script](const std::string&, tu::PcmStream::Direction, const tu::PcmStream::Request&,
                     std::string& error) -> std::unique_ptr<tu::PcmStream> {
        if (!script.openable) {
            error = "no such device";
            return nullptr;
        }
        ++script.opened;
        return std::make_unique<ScriptedStream>(script);
    };
}

// The clock handed to the devices counts nanoseconds; this is one millisecond of it.
constexpr std::int64_t ms = 1'000'000;

TEST(AlsaCapture, ADeviceAtAnotherRateIsBroughtToTheModemsRateAtItsLevel) {
    for (const int rate : {48000, 16000}) {
        Script script;
        script.rate = rate;
        script.results = {960};
        auto report = std::make_shared<tu::LiveAudioReport>();
        tu::AlsaCapture capture(
            "dev", 0, report, [] { return std::int64_t{0}; }, openerOf(script));
        std::vector<float> block(160);
        std::size_t delivered = 0;
        // Resampling may leave a block short, so up to 200 reads are allowed for what 50 full
        // blocks would bring.
        for (int i = 0; i < 200 && delivered < 8000; ++i)
            delivered += capture.read(block);
        ASSERT_GE(delivered, 8000u) << rate;
        // Frames taken per sample delivered must match the ratio of the rates: 6 at 48 kHz, give
        // or take 0.3, and 2 at 16 kHz, give or take 0.1. The slack leaves room for frames read
        // ahead of the output.
        EXPECT_NEAR(static_cast<double>(script.framesRead) / static_cast<double>(delivered),
                    rate / 8000.0, 0.05 * rate / 8000.0)
            << rate;
        // The input is a constant 0.25, so the same value at the end shows a gain of one once the
        // start has passed.
        EXPECT_NEAR(block.back(), 0.25, 1e-3) << rate;
    }
}

// A device that plays a recording as a sound card gives it: interleaved frames of its
// channels at its rate, as many as are asked for, until the recording is over.
class PlayingStream : public tu::PcmStream {
  public:
    PlayingStream(std::vector<float> frames, int channels, int rate)
        : frames_(std::move(frames)), channels_(channels), rate_(rate) {}
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    long read(std::span<float> out) override {
        // Sizes here count floats, while the result counts frames. Dividing first rounds down to
        // whole frames: room for 961 floats in stereo gives 960 floats, returned as 480 frames.
        // Once the recording is used up the result is 0.
        const std::size_t n = std::min(out.size(), frames_.size() - next_) /
                              static_cast<std::size_t>(channels_) *
                              static_cast<std::size_t>(channels_);
        std::copy_n(frames_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
        next_ += n;
        return static_cast<long>(n / static_cast<std::size_t>(channels_));
    }
    long write(std::span<const float> in) override { return static_cast<long>(in.size()); }
    long queued() override { return 0; }
    int recover(int) override { return 0; }
    void drain() override {}

  private:
    std::vector<float> frames_;
    int channels_, rate_;
    std::size_t next_ = 0;
};

// A live device is heard as a recording is: of a stereo device the channel that carries the
// signal (the other holding only noise), or the one forced; at any rate from 8 to 192 kHz.
TEST(AlsaCapture, AStereoDeviceIsHeardOnTheChannelWithTheSignalAtAnyRate) {
    struct Case {
        int rate, channels;
        int signalIn;  // the channel
        tu::InputChannel choice;
        bool decodes;
    };
    const Case cases[] = {
        {96000, 2, 1, tu::InputChannel::automatic, true},
        {192000, 2, 0, tu::InputChannel::automatic, true},
        {44100, 2, 1, tu::InputChannel::automatic, true},
        {96000, 1, 0, tu::InputChannel::automatic, true},
        {96000, 2, 1, tu::InputChannel::right, true},
        {96000, 2, 1, tu::InputChannel::left, false},
    };
    const std::vector<std::uint8_t> codes = channel::murrayCodesOf(channel::stationText(30, 2));
    for (const Case& c : cases) {
        channel::SignalSettings signal;
        signal.rate = c.rate;
        signal.leadSeconds = 1.5;
        const std::vector<float> audio = channel::afskSignal(codes, signal);
        const std::vector<float> noise = channel::whiteNoise(audio.size(), 0.01, 3);
        std::vector<float> frames;
        for (std::size_t i = 0; i < audio.size(); ++i) {
            for (int channel = 0; channel < c.channels; ++channel)
                frames.push_back(channel == c.signalIn ? 0.5f * audio[i] : noise[i]);
        }
        auto report = std::make_shared<tu::LiveAudioReport>();
        tu::AlsaCapture capture(
            "dev", 0, report, [] { return std::int64_t{0}; },
            [&](const std::string&, tu::PcmStream::Direction, const tu::PcmStream::Request&,
                std::string&) -> std::unique_ptr<tu::PcmStream> {
                // The stream gets its own copy of the frames, starting from the first.
                return std::make_unique<PlayingStream>(frames, c.channels, c.rate);
            },
            c.choice);
        EXPECT_EQ(report->status().inputRate, c.rate);
        std::vector<float> heard, block(160);
        // Starts at 1 only to enter the loop; the first read that gives nothing ends it.
        for (std::size_t got = 1; got > 0;) {
            got = capture.read(block);
            heard.insert(heard.end(), block.begin(), block.begin() + static_cast<long>(got));
        }
        // The length must shrink by the ratio of the rates, to a twelfth at 96 kHz, within 100
        // samples or 12.5 ms.
        EXPECT_NEAR(static_cast<double>(heard.size()),
                    static_cast<double>(audio.size()) * 8000 / c.rate, 100)
            << c.rate;
        tu::AfskDemodulator demodulator({});
        demodulator.setFrame(tu::Frame::from(pc::lineSettingsFrom(2560, 0x04)));
        std::vector<tu::DecodedCharacter> decoded;
        demodulator.push(heard, decoded);
        demodulator.finish(decoded);
        std::vector<std::uint8_t> bytes;
        for (const tu::DecodedCharacter& d : decoded)
            bytes.push_back(d.byte);
        if (c.decodes) {
            EXPECT_EQ(bytes, codes) << c.rate << " Hz, " << c.channels << " channels";
        } else {
            // The forced channel carries noise alone, so up to two chance characters are
            // tolerated.
            EXPECT_LT(bytes.size(), 3u) << c.rate << " Hz, the other channel forced";
        }
    }
}

TEST(AlsaCapture, AnOverrunLosesWhatCameInSinceTheLastRead) {
    Script script;
    script.results = {160, -EPIPE, 160};
    std::int64_t now = 0;
    auto report = std::make_shared<tu::LiveAudioReport>();
    tu::AlsaCapture capture(
        "dev", 0, report, [&] { return now; }, openerOf(script));
    std::vector<float> block(160);
    EXPECT_EQ(script.recovered, 0);
    EXPECT_EQ(capture.read(block), 160u);
    EXPECT_EQ(script.recovered, 1);  // what came before the first read is dropped
    now = 700 * ms;
    EXPECT_EQ(capture.read(block), 0u);  // a read never spans the gap
    // The last good read was at 0 and the overrun was seen at 700 ms: 0.7 s at 8000 samples a
    // second is 5600. Taking the count clears it.
    EXPECT_EQ(capture.takeLost(), 5600);
    EXPECT_EQ(capture.takeLost(), 0);
    EXPECT_EQ(capture.read(block), 160u);
    EXPECT_EQ(report->status().overruns, 1);
    // Recovered twice but counted as one overrun: the restart before the first read is not an
    // overrun.
    EXPECT_EQ(script.recovered, 2);
    EXPECT_EQ(report->status().summary(), "audio 1 xrun");
}

TEST(AlsaCapture, ADeviceThatGoesAwayIsSaidAndReopenedWithTheTimeAwayLost) {
    Script script;
    script.results = {160, -ENODEV};
    std::int64_t now = 0;
    auto report = std::make_shared<tu::LiveAudioReport>();
    std::vector<std::string> heard;
    report->setListener([&](const tu::LiveAudioStatus& s) { heard.push_back(s.inputLost); });
    tu::AlsaCapture capture(
        "dev", 0, report, [&] { return now; }, openerOf(script));
    std::vector<float> block(160);
    EXPECT_EQ(capture.read(block), 160u);
    now = 10 * ms;
    EXPECT_EQ(capture.read(block), 0u);
    ASSERT_FALSE(report->status().inputLost.empty());
    EXPECT_EQ(report->status().summary(), "AUDIO IN LOST");
    script.openable = false;
    now = 400 * ms;  // too soon to look again
    EXPECT_EQ(capture.read(block), 0u);
    now = 600 * ms;  // looks, still away
    EXPECT_EQ(capture.read(block), 0u);
    script.openable = true;
    // The reopened stream reads the same script, so the error must be replaced first or the device
    // would fail again at once.
    script.results = {160};
    now = 900 * ms;  // too soon after the last look
    EXPECT_EQ(capture.read(block), 0u);
    // The device could be opened at 900 ms, so a count still at 1 proves that no attempt was made
    // then.
    EXPECT_EQ(script.opened, 1);
    now = 1200 * ms;
    EXPECT_EQ(capture.read(block), 0u);
    EXPECT_EQ(script.opened, 2);
    EXPECT_TRUE(report->status().inputLost.empty());
    EXPECT_EQ(capture.takeLost(), 9600);  // 1.2 s at 8 kHz: from its last samples to its return
    EXPECT_EQ(capture.read(block), 160u);
    // Only the last two reports are fixed, the loss and then the return; how many came earlier is
    // left open.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_FALSE(heard[heard.size() - 2].empty());
    EXPECT_TRUE(heard.back().empty());
}

TEST(AlsaPlayback, UnderrunsAreCountedAndAGoneDeviceIsReopened) {
    Script script;
    script.results = {-EPIPE, 160};
    std::int64_t now = 0;
    auto report = std::make_shared<tu::LiveAudioReport>();
    tu::AlsaPlayback playback(
        "dev", 8000, report, [&] { return now; }, openerOf(script));
    const std::vector<float> block(160, 0.5f);
    // One call uses both answers: the error, then, after the recovery, the 160 frames.
    playback.write(block);  // underrun, restarted, written
    EXPECT_EQ(report->status().underruns, 1);
    EXPECT_EQ(script.recovered, 1);
    script.results = {-ENODEV};
    playback.write(block);
    EXPECT_EQ(report->status().summary(), "AUDIO OUT LOST");
    now = 300 * ms;
    playback.write(block);  // dropped: not looked for yet
    EXPECT_EQ(script.opened, 1);
    script.results = {160};
    now = 600 * ms;
    playback.write(block);
    EXPECT_EQ(script.opened, 2);
    EXPECT_TRUE(report->status().outputLost.empty());
}

TEST(AlsaPlayback, ADeviceFallingBehindHasTheExcessDropped) {
    Script script;
    script.results = {1000};
    script.queued = 600;  // 75 ms: with 20 ms more, beyond 80 ms
    auto report = std::make_shared<tu::LiveAudioReport>();
    tu::AlsaPlayback playback(
        "dev", 8000, report, [] { return std::int64_t{0}; }, openerOf(script));
    playback.write(std::vector<float>(160, 0.5f));
    // The excess is 760 - 240 = 520 frames, more than the block holds, so the drop stops at its
    // 160.
    EXPECT_EQ(report->status().droppedFrames, 160);  // 760 queued wanted, 240 kept: all dropped
    script.queued = 200;
    playback.write(std::vector<float>(160, 0.5f));
    // 200 + 160 = 360 frames is 45 ms, under the 80 ms limit, so nothing is dropped although it is
    // above 240: that lower figure applies only once the limit is passed.
    EXPECT_EQ(report->status().droppedFrames, 160);
}

}  // namespace
