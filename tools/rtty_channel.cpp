// The channel simulator: AFSK RTTY from a text through an HF channel into a WAV file, our own
// station texts, and the character error rate between a text sent and a text printed.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "pc/user_error.h"
#include "station_text.h"
#include "tu/wav_writer.h"

namespace {

std::string readText(const std::string& path) {
    if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pc::UserError(path + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), {}};
}

struct GenerateOptions {
    std::string text = "-", out;
    std::string code = "murray";
    channel::SignalSettings signal;
    channel::ChannelSettings channel;
    double snr = 0;
    double delayMs = 1;
    int bits = 16;
};

int generate(GenerateOptions& o, bool withNoise) {
    const std::string text = readText(o.text);
    channel::SignalSettings& s = o.signal;
    std::vector<std::uint8_t> codes;
    if (o.code == "ascii") {
        s.dataBits = 7;
        s.parity = pc::Parity::space;
        codes = channel::asciiCodesOf(text);
    } else {
        codes = channel::murrayCodesOf(text);
    }
    if (withNoise) o.channel.snrDb = o.snr;
    o.channel.delaySeconds = o.delayMs / 1000;
    auto audio = channel::passThroughChannel(channel::afskSignal(codes, s), s.rate, o.channel);
    channel::fitToFullScale(audio);
    tu::WavWriter writer(o.out, s.rate, o.bits);
    writer.write(audio);
    writer.close();
    std::fprintf(stderr, "%s: %zu codes, %.1f s\n", o.out.c_str(), codes.size(),
                 static_cast<double>(audio.size()) / s.rate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"AFSK RTTY through a simulated HF channel, and its character error rate"};
    app.require_subcommand(1);

    GenerateOptions g;
    auto* gen = app.add_subcommand("generate", "a text as AFSK RTTY through the channel, to a WAV");
    gen->add_option("--text", g.text, "the text to send (- for standard input)");
    gen->add_option("--out", g.out, "the WAV file to write")->required();
    gen->add_option("--code", g.code, "murray (5N1.5) or ascii (7S2)")
        ->check(CLI::IsMember({"murray", "ascii"}));
    gen->add_option("--baud", g.signal.baud, "bits per second")->check(CLI::Range(10.0, 300.0));
    gen->add_option("--stop-bits", g.signal.stopBits, "stop bits (Murray 1.5, ASCII 2)");
    gen->add_option("--mark", g.signal.markHz, "mark tone, Hz")->check(CLI::Range(100.0, 3600.0));
    gen->add_option("--shift", g.signal.shiftHz, "space - mark, Hz")
        ->check(CLI::Range(20.0, 1000.0));
    gen->add_flag("--reverse", g.signal.reverse, "mark and space swapped within the pair");
    gen->add_option("--rate", g.signal.rate, "samples per second")->check(CLI::Range(8000, 48000));
    gen->add_option("--lead", g.signal.leadSeconds, "seconds of mark before and after");
    gen->add_option("--bits", g.bits, "bits per sample in the WAV")->check(CLI::IsMember({8, 16}));
    auto* snr = gen->add_option("--snr", g.snr, "white noise: SNR in 3 kHz, dB");
    gen->add_option("--offset", g.channel.offsetHz, "frequency offset, Hz");
    gen->add_flag("--fading", g.channel.fading, "two-path selective fading");
    gen->add_option("--delay-ms", g.delayMs, "the second path's delay, ms");
    gen->add_option("--doppler", g.channel.dopplerHz, "Doppler spread, Hz");
    gen->add_option("--seed", g.channel.seed, "of the noise and the fading");

    std::size_t characters = 1000;
    std::uint32_t seed = 1;
    auto* textCommand = app.add_subcommand("text", "one of our station texts, to standard output");
    textCommand->add_option("--chars", characters, "at least this many characters");
    textCommand->add_option("--seed", seed, "which text");

    std::string sent, printed;
    bool murray = false;
    auto* score = app.add_subcommand("score", "character error rate of a printed text");
    score->add_option("sent", sent, "the text sent")->required();
    score->add_option("printed", printed, "the text printed (UTF-8)")->required();
    score->add_flag("--murray", murray, "the sent text as Murray code can carry it");

    CLI11_PARSE(app, argc, argv);
    try {
        if (*gen) return generate(g, snr->count() > 0);
        if (*textCommand) {
            std::fputs(channel::stationText(characters, seed).c_str(), stdout);
            return 0;
        }
        std::string sentText = readText(sent);
        if (murray) sentText = channel::murrayPrintable(sentText);
        const channel::ErrorCount count = channel::characterErrors(sentText, readText(printed));
        std::printf("%zu errors in %zu characters: CER %.3f%%\n", count.errors, count.sent,
                    100 * count.rate());
    } catch (const pc::UserError& e) {
        std::fprintf(stderr, "rtty_channel: %s\n", e.what());
        return 2;
    }
    return 0;
}
