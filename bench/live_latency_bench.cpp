// Latency of a station on a sound card, through a real ALSA stack: PCMs of ALSA's `file`
// plugin on `null` in an ~/.asoundrc of the bench's own (this machine has no sound hardware).
// The whole session runs on the host's clock, as it does on the air.
//  - key to audio: a key typed in transmit mode (as the BIOS gets it) until the samples of its
//    start bit are handed to the device, plus the 30 ms the output keeps queued on a real
//    device (`null` plays at once, so that part is the configured figure, not a measured one);
//  - audio to screen: the end of a character's stop bits on the input until the character is
//    written on the PC's screen, with the input delivered as a paced device would (sample n at
//    n / 8000 s) by the receiver's pull on the host's clock.
// Goals: key to audio under 50 ms plus one character time; audio to screen within the
// receiver's decision delay plus 30 ms.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "tu/alsa_capture.h"
#include "tu/alsa_playback.h"
#include "tu/live_input_lead.h"
#include "tu/sample_clock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double wallSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// When the machine wrote each character in the receive window, in machine and in host time.
struct ScreenWatch : pc::MachineObserver {
    struct Write {
        double machine, wall;
        char character;
    };
    void characterWritten(pc::Ticks now, std::uint8_t r, std::uint8_t, std::uint8_t c) override {
        if (r <= 21)
            writes.push_back({static_cast<double>(now) / pc::ticksPerSecond, wallSeconds(),
                              static_cast<char>(c)});
    }
    std::vector<Write> writes;
};

// The audio as it is handed to the device, each block with the host time it went.
struct StampingSink : tu::SampleSink {
    explicit StampingSink(std::unique_ptr<tu::SampleSink> device) : device_(std::move(device)) {}
    int rate() const override { return device_->rate(); }
    void write(std::span<const float> samples) override {
        device_->write(samples);
        audio.insert(audio.end(), samples.begin(), samples.end());
        stamps.push_back({audio.size(), wallSeconds()});
    }
    void close() override { device_->close(); }
    struct Stamp {
        std::size_t end;  // samples written so far
        double wall;
    };
    std::vector<float> audio;
    std::vector<Stamp> stamps;

  private:
    std::unique_ptr<tu::SampleSink> device_;
};

double energy(const std::vector<float>& x, std::size_t from, std::size_t n, double hz, int rate) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n && from + i < x.size(); ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return re * re + im * im;
}

app::SessionConfig stationConfig(const std::string& keys) {
    app::SessionConfig config;
    config.scenario = line::parseScenario(keys, "bench");
    config.time = app::TimeBase::hostClock;
    return config;
}

void report(const char* what, std::vector<double> ms, const char* goal) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, max %.1f ms over %zu (%s)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size(), goal);
}

}  // namespace

int main() {
    const fs::path home = fs::temp_directory_path() / ("rtty_latency_" + std::to_string(getpid()));
    fs::create_directories(home);
    std::ofstream(home / ".asoundrc")
        << "pcm.bench_in { type file slave.pcm \"null\" file \"/dev/null\" infile \""
        << (home / "in.f32").string() << "\" format \"raw\" }\n"
        << "pcm.bench_out { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n";
    setenv("HOME", home.c_str(), 1);
    const double baud = 45.45;
    const double characterSeconds = 7.5 / baud;

    // ---- key to audio: "E" typed eight times in transmit mode at 45 baud.
    std::string keys = "0.1 key F1\n0.3 key F5\n";
    std::vector<double> keyTimes;
    for (int i = 0; i < 8; ++i) {
        keyTimes.push_back(1.0 + 0.4 * i);
        keys += std::to_string(keyTimes.back()) + " type E\n";
    }
    keys += "5 key F10\n5.5 end\n";
    std::vector<double> keyToAudio;
    std::vector<float> sent;
    {
        auto report = std::make_shared<tu::LiveAudioReport>();
        auto sink = std::make_unique<StampingSink>(
            std::make_unique<tu::AlsaPlayback>("bench_out", 8000, report));
        StampingSink* stamps = sink.get();
        app::SessionConfig config = stationConfig(keys);
        config.line = app::SoftwareTuLine{tu::Settings{}, nullptr, std::move(sink), false};
        app::Session session(std::move(config));
        ScreenWatch echo;
        session.machine().addObserver(&echo);
        session.run();
        const auto first = std::ranges::find_if(
            echo.writes, [](const ScreenWatch::Write& w) { return w.character == 'E'; });
        if (first == echo.writes.end()) return 1;
        // Machine time to host time, from the echo of the first key.
        const double origin = first->wall - first->machine;
        const std::vector<float>& audio = stamps->audio;
        for (const double key : keyTimes) {
            // The first 10 ms window after the key that is more space than mark: the start bit.
            std::size_t n = static_cast<std::size_t>(key * 8000);
            while (n + 80 < audio.size() &&
                   energy(audio, n, 80, 2295, 8000) <= energy(audio, n, 80, 2125, 8000))
                n += 4;
            const std::size_t start = n + 40;
            const auto stamp = std::ranges::find_if(
                stamps->stamps, [&](const StampingSink::Stamp& s) { return s.end > start; });
            if (stamp == stamps->stamps.end()) return 1;
            keyToAudio.push_back(1000 * (stamp->wall - (origin + key)) + 30.0);
        }
        sent = audio;
    }

    // ---- audio to screen: what was sent, played into the input.
    {
        // The input device is read in stereo (as `null` offers it): the same on both channels.
        std::vector<float> input;
        for (const float sample : sent)
            input.insert(input.end(), {sample, sample});
        input.resize(input.size() + 2 * 30 * 8000, 0.0f);
        std::ofstream(home / "in.f32", std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()),
                   static_cast<std::streamsize>(input.size() * sizeof(float)));
    }
    std::vector<double> audioToScreen;
    std::int64_t lead = 0;
    {
        auto report = std::make_shared<tu::LiveAudioReport>();
        lead = tu::liveInputLead(tu::Settings{});
        app::SessionConfig config = stationConfig("0.1 key F1\n6 end\n");
        config.line = app::SoftwareTuLine{
            tu::Settings{}, std::make_unique<tu::AlsaCapture>("bench_in", lead, report), nullptr,
            false};
        app::Session session(std::move(config));
        ScreenWatch screen;
        session.machine().addObserver(&screen);
        session.run();
        // Each received E, against the end of the E sent: its stop bits' end on the input.
        std::size_t k = 0;
        for (const auto& w : screen.writes) {
            if (w.character != 'E' || k == keyTimes.size()) continue;
            // Where the start bit of the k-th E lies in what was sent.
            std::size_t n = static_cast<std::size_t>(keyTimes[k] * 8000);
            while (n + 80 < sent.size() &&
                   energy(sent, n, 80, 2295, 8000) <= energy(sent, n, 80, 2125, 8000))
                n += 4;
            const double end = static_cast<double>(n + 40) / 8000 + characterSeconds;
            audioToScreen.push_back(1000 * (w.machine - end));
            ++k;
        }
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (keyToAudio.empty() || audioToScreen.empty()) {
        std::fprintf(stderr, "live_latency_bench: nothing measured\n");
        return 1;
    }
    const double leadMs = 1000.0 * static_cast<double>(lead) / tu::modemRate;
    report("key to audio (45 baud, with 30 ms queued on the device)", keyToAudio,
           "goal < 50 ms + one character, 165 ms");
    report("audio to screen (45 baud)", audioToScreen, "goal < decision delay + 30 ms");
    std::printf(
        "receiver's decision delay in the 45-baud mode: %.1f ms; the input's lead: %.1f ms\n",
        leadMs - 40.0, leadMs);
    return 0;
}
