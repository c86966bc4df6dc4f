// The software terminal unit's figures beside minimodem's on the same files: character error
// rates in white noise, offset, automatic mark and fading, the squelch on noise alone, and the
// speed of decoding ten minutes of audio. Each file is decoded through the whole machine
// (the terminal program's receive window is what is scored).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "machine_decode.h"
#include "pc/uart.h"
#include "peer_command.h"
#include "station_text.h"
#include "tu/afsk_demodulator.h"
#include "tu/audio_file_reader.h"
#include "tu/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path work = fs::temp_directory_path() / ("rtty_tu_bench_" + std::to_string(getpid()));
bool haveMinimodem = false;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Recording {
    std::string path;
    std::string sent;  // as a perfect copy would print it
    std::vector<std::uint8_t> codes;
    double seconds = 0;
};

Recording makeRecording(const std::string& name, std::size_t characters, std::uint32_t seed,
                        const channel::ChannelSettings& channelSettings, double markHz = 2125) {
    Recording r;
    const std::string text = channel::stationText(characters, seed);
    r.sent = channel::murrayPrintable(text);
    r.codes = channel::murrayCodesOf(text);
    channel::SignalSettings signal;
    signal.markHz = markHz;
    auto audio =
        channel::passThroughChannel(channel::afskSignal(r.codes, signal), 8000, channelSettings);
    channel::fitToFullScale(audio);
    r.path = (work / name).string();
    r.seconds = static_cast<double>(audio.size()) / 8000;
    tu::WavWriter writer(r.path, 8000);
    writer.write(audio);
    return r;
}

struct Score {
    double cer = -1;  // -1: not measured
    std::size_t printed = 0;
    double seconds = 0;
};

Score ours(const Recording& r, tu::Settings settings = {}) {
    const auto start = Clock::now();
    const auto run = channel::runTerminal(settings, std::make_unique<tu::AudioFileReader>(r.path),
                                          nullptr, "0.5 key F1\n");
    Score s;
    s.seconds = secondsSince(start);
    s.cer = channel::characterErrors(r.sent, run.transcript).rate();
    for (const char c : run.transcript)
        s.printed += c != '\n' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return s;
}

// The codes the line delivered against those sent, through the demodulator alone: the modem's
// own error rate, before a lost case shift prints a run of words in the wrong case.
Score oursCodes(const Recording& r) {
    tu::AudioFileReader reader(r.path);
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    tu::AfskDemodulator demodulator({});
    demodulator.setFrame(tu::Frame::from(pc::lineSettingsFrom(2560, 0x04)));
    std::vector<tu::DecodedCharacter> decoded;
    demodulator.push(audio, decoded);
    demodulator.finish(decoded);
    std::string sent, received;
    for (const std::uint8_t c : r.codes)
        sent += static_cast<char>(0x40 + c);
    for (const auto& d : decoded)
        received +=
            d.errors & pc::lsr::framingError ? '#' : static_cast<char>(0x40 + (d.byte & 0x1F));
    Score s;
    s.cer = channel::characterErrors(sent, received).rate();
    return s;
}

// minimodem's RTTY receiver at the tones, or with its automatic carrier detection.
Score minimodem(const Recording& r, bool autoCarrier, double markHz = 2125) {
    Score s;
    if (!haveMinimodem) return s;
    char tones[64];
    std::snprintf(tones, sizeof tones, " -M %g -S %g", markHz, markHz + 170);
    const auto start = Clock::now();
    std::string text = channel::commandOutput(
        "minimodem --rx -q -f " + r.path + " rtty" +
        (autoCarrier ? std::string(" -a") : std::string(tones)) + " 2>/dev/null");
    s.seconds = secondsSince(start);
    std::string clean;
    for (const char c : text) {
        if (c != '\r') clean += c;
        if (c != '\r' && c != '\n') ++s.printed;
    }
    s.cer = channel::characterErrors(r.sent, clean).rate();
    return s;
}

Score best(const Score& a, const Score& b) {
    if (a.cer < 0) return b;
    if (b.cer < 0) return a;
    return a.cer <= b.cer ? a : b;
}

std::string percent(const Score& s) {
    if (s.cer < 0) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", 100 * s.cer);
    return text;
}

void row(const std::string& what, const std::string& goal, const std::string& a,
         const std::string& b, const std::string& c = "") {
    std::printf("| %s | %s | %s | %s |%s\n", what.c_str(), goal.c_str(), a.c_str(), b.c_str(),
                c.empty() ? "" : (" " + c + " |").c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t characters = argc > 1 ? std::stoul(argv[1]) : 20000;
    haveMinimodem = channel::minimodemInstalled();
    fs::create_directories(work);
    std::printf(
        "Software terminal unit, 45.45 baud, 170 Hz shift, mark 2125 Hz, %zu characters "
        "a point; minimodem %s.\n\n",
        characters,
        haveMinimodem ? "beside it (its better of tones given and -a)" : "not installed");

    std::printf(
        "| AWGN SNR in 3 kHz | goal | ours, printed | ours, codes on the line | ours, timed as a "
        "UART | minimodem |\n|---|---|---|---|---|---|\n");
    const char* goals[] = {"≤ 0.05%", "≤ 0.3%", "≤ 1.3%", "≤ 4.5%", "≤ 11%", "≤ 22%"};
    for (int i = 0; i < 6; ++i) {
        const int snr = -5 - i;
        channel::ChannelSettings noise;
        noise.snrDb = snr;
        noise.seed = static_cast<std::uint32_t>(100 + i);
        const Recording r = makeRecording("awgn.wav", characters, 1, noise);
        tu::Settings uart;
        uart.timing = tu::Timing::firstEdge;
        row(std::to_string(snr) + " dB", goals[i], percent(ours(r)),
            percent(oursCodes(r)) + " | " + percent(ours(r, uart)),
            percent(best(minimodem(r, false), minimodem(r, true))));
    }

    std::printf("\n| condition | goal | ours | minimodem |\n|---|---|---|---|\n");
    for (const double offset : {100.0, -100.0}) {
        channel::ChannelSettings c;
        c.snrDb = 0;
        c.offsetHz = offset;
        c.seed = 200;
        const Recording r = makeRecording("offset.wav", characters / 4, 2, c);
        row((offset > 0 ? "+" : "") + std::to_string(static_cast<int>(offset)) +
                " Hz off the mark, 0 dB",
            "< 0.1%", percent(ours(r)), percent(best(minimodem(r, false), minimodem(r, true))));
    }
    for (const double mark : {300.0, 1200.0, 2900.0}) {
        channel::ChannelSettings c;
        c.snrDb = 0;
        c.seed = 300;
        const Recording r = makeRecording("auto.wav", characters / 10, 3, c, mark);
        tu::Settings automatic;
        automatic.autoMark = true;
        row("mark " + std::to_string(static_cast<int>(mark)) + " Hz found (--mark auto), 0 dB", "",
            percent(ours(r, automatic)), percent(minimodem(r, true, mark)));
    }
    {
        channel::ChannelSettings c;
        c.snrDb = 10;
        c.fading = true;
        c.seed = 400;
        const Recording r = makeRecording("fading.wav", characters / 2, 4, c);
        tu::Settings plain;
        plain.atc = false;
        row("two-path fading (1 ms, 1 Hz), 10 dB: with ATC", "", percent(ours(r)),
            percent(best(minimodem(r, false), minimodem(r, true))));
        row("two-path fading (1 ms, 1 Hz), 10 dB: without ATC", "", percent(ours(r, plain)), "");
    }
    {
        Recording r;
        r.path = (work / "noise.wav").string();
        r.seconds = 600;
        const auto noise = channel::whiteNoise(600 * 8000, 0.1, 500);
        {
            tu::WavWriter writer(r.path, 8000);
            writer.write(noise);
        }
        const Score a = ours(r);
        const Score b = minimodem(r, false);
        const Score c = minimodem(r, true);
        row("10 minutes of noise alone: characters printed", "< 10", std::to_string(a.printed),
            haveMinimodem
                ? std::to_string(b.printed) + " (with -a: " + std::to_string(c.printed) + ")"
                : "—");
    }
    {
        channel::ChannelSettings c;
        c.snrDb = 0;
        c.seed = 600;
        // Ten minutes at 45.45 baud: about 3600 characters.
        const Recording r = makeRecording("speed.wav", 3640, 5, c);
        const Score a = ours(r);
        const Score b = minimodem(r, false);
        char ourTime[64], theirTime[64];
        std::snprintf(ourTime, sizeof ourTime, "%.2f s (CER %s)", a.seconds, percent(a).c_str());
        std::snprintf(theirTime, sizeof theirTime, "%.2f s (CER %s)", b.seconds,
                      percent(b).c_str());
        char what[96];
        std::snprintf(what, sizeof what, "decoding %.1f minutes of 8 kHz audio", r.seconds / 60);
        row(what, "faster", ourTime, haveMinimodem ? theirTime : "—");
    }
    fs::remove_all(work);
    return 0;
}
