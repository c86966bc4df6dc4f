// The channel simulator: AFSK RTTY from a text through an HF channel into a WAV file, our own
// station texts, and the character error rate between a text sent and a text printed.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "pc/user_error.h"
#include "scene.h"
#include "station_text.h"
#include "tu/tone_pair.h"
#include "tu/wav_writer.h"
#include "voice_like.h"
#include "wav_frames.h"

namespace {

// Files are opened in binary, so line ends arrive as they are stored. A failure is thrown as a
// UserError, which main turns into a message and exit status 2.
std::string readText(const std::string& path) {
    if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pc::UserError(path + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), {}};
}

// Holds the options that need a conversion, a check or a test of whether they were given before
// they reach the scene. The rest are bound in main straight to the fields of `scene`.
struct GenerateOptions {
    std::string text = "-", out, sentOut;
    std::string code = "murray";
    channel::Scene scene;
    // Takes effect only when --snr is given, so 0 here does not mean noise at 0 dB.
    double snr = 0;
    double delayMs = 1;
    std::string profile;
    std::vector<std::string> carriers;
    std::string toneDown;
    double toneDownDb = 20;
    // Defaults for a neighbour that exists only if at least one of its two options is given.
    double neighbourOffset = 300, neighbourDb = 6;
    double voiceDb = 0;
    std::vector<double> crashAt;
    double crashesPerSecond = 0, crashMs = 5, crashDb = 30;
    double qsbDb = 0, qsbHz = 0.1;
    bool agc = false;
    std::string channels = "mono";
    std::string spaceShifts = "figs";
    int bits = 16;
};

// Writes the samples with no channel count, as the voice command needs; generate uses
// writeWavFrames, which takes one.
void writeWav(const std::string& path, const std::vector<float>& audio, int rate, int bits) {
    tu::WavWriter writer(path, rate, bits);
    writer.write(audio);
    writer.close();
}

// "HZ:DB", a carrier's frequency and its level against the signal.
channel::Carrier carrierOf(const std::string& text) {
    channel::Carrier c;
    char* end = nullptr;
    c.hz = std::strtod(text.c_str(), &end);
    // No number read leaves `end` at the start of the text. After a number only a colon or the end
    // will do: "1000" and "1000:6" pass here, "1000x" does not.
    if (end == text.c_str() || (*end != ':' && *end != '\0'))
        throw pc::UserError("--carrier " + text + ": not HZ or HZ:DB");
    // Without a colon the level keeps the default of Carrier. With one, a whole number must
    // follow, so "1000:" and "1000:6x" are both refused.
    if (*end == ':') {
        const char* db = end + 1;
        c.levelDb = std::strtod(db, &end);
        if (end == db || *end != '\0') throw pc::UserError("--carrier " + text + ": not HZ:DB");
    }
    return c;
}

// Completes the scene inside `o`, renders it and writes the files. `command` is needed to tell an
// option given from one left at its default. The option checks come before the rendering, so a
// refused combination writes no file.
int generate(GenerateOptions& o, const CLI::App& command) {
    channel::Scene& scene = o.scene;
    scene.text = readText(o.text);
    scene.ascii = o.code == "ascii";
    // ASCII gets two stop bits unless the user chose a number. This must come before the check of
    // the maximum, which then compares with the 2: ASCII with --stop-bits-max 1.5 alone is
    // refused.
    if (scene.ascii && command.count("--stop-bits") == 0) scene.signal.stopBits = 2;
    const channel::SignalSettings& signal = scene.signal;
    // A maximum of 0 stands for none given, so it is not compared; the same holds for the gap
    // below.
    if (signal.stopBitsMax != 0 && signal.stopBitsMax < signal.stopBits)
        throw pc::UserError("--stop-bits-max is below --stop-bits");
    if (signal.gapBitsMax != 0 && signal.gapBitsMax < signal.gapBits)
        throw pc::UserError("--gap-bits-max is below --gap-bits");
    // Both speeds must be above 0 or neither: 0 and 5 is refused for the missing minimum, 5 and 3
    // for the order, while 0 and 0 means the text is not typed.
    if ((signal.keysPerSecondMin > 0) != (signal.keysPerSecondMax > 0) ||
        signal.keysPerSecondMin > signal.keysPerSecondMax)
        throw pc::UserError("typing needs --keys-min and --keys-max above 0, the least first");
    // The channel's SNR is an optional value and stays as it was unless asked for, which lets
    // --snr 0 mean 0 dB.
    if (command.count("--snr") > 0) scene.channel.snrDb = o.snr;
    scene.channel.delaySeconds = o.delayMs / 1000;
    // A profile turns fading on and replaces both the delay set just above and the Doppler spread,
    // so --delay-ms and --doppler have no effect beside it.
    if (!o.profile.empty()) {
        const auto profile = channel::fadingProfile(o.profile);
        if (!profile) throw pc::UserError("--profile " + o.profile + ": unknown");
        scene.channel.fading = true;
        scene.channel.delaySeconds = profile->delaySeconds;
        scene.channel.dopplerHz = profile->dopplerHz;
    }
    for (const std::string& c : o.carriers)
        scene.channel.carriers.push_back(carrierOf(c));
    // The tone's frequency comes from tonePair, given the same mark, shift and reverse as the
    // signal, so that the fade sits on the tone really sent as mark or space.
    if (!o.toneDown.empty()) {
        tu::Settings pair;
        pair.markHz = scene.signal.markHz;
        pair.shiftHz = scene.signal.shiftHz;
        pair.reverse = scene.signal.reverse;
        const tu::TonePair tones = tu::tonePair(pair);
        scene.channel.toneFade = channel::ToneFade{
            o.toneDown == "mark" ? tones.markHz : tones.spaceHz, o.toneDownDb, pair.shiftHz};
    }
    // Either option alone brings in the neighbour, and the other keeps its default: --neighbour-db
    // 10 puts it 300 Hz away. Its seed is one above the channel's, so the two differ but still
    // repeat from run to run.
    if (command.count("--neighbour-offset") + command.count("--neighbour-db") > 0)
        scene.neighbour =
            channel::Neighbour{o.neighbourOffset, o.neighbourDb, scene.channel.seed + 1};
    // Tested by presence, since 0 dB is a level as loud as the signal and not an absence of voice.
    if (command.count("--voice-db") > 0) scene.voiceDb = o.voiceDb;
    // Only times or a rate bring crashes in; --crash-ms and --crash-db merely shape them. Both
    // sources can be used together.
    if (!o.crashAt.empty() || o.crashesPerSecond > 0) {
        scene.channel.crashes =
            channel::Crashes{o.crashesPerSecond, o.crashMs / 1000, o.crashDb, o.crashAt};
        // A crash far above the signal is kept whole: the file is scaled by its peak.
        scene.unclipped = true;
        if (o.bits != 32)
            throw pc::UserError("crashes need a float file (--bits 32) to stay unclipped");
    }
    // The parser admits three words only, so the last branch here is figs; for the channels below
    // it is mono.
    scene.spaceShifts = o.spaceShifts == "keep"      ? channel::SpaceShifts::keepCase
                        : o.spaceShifts == "unshift" ? channel::SpaceShifts::countOnUnshift
                                                     : channel::SpaceShifts::figsAfterSpace;
    // A depth of 0 leaves QSB out, and then --qsb-hz does nothing.
    if (o.qsbDb > 0) scene.channel.qsb = channel::Qsb{o.qsbDb, o.qsbHz};
    if (o.agc) scene.channel.agc = channel::Agc{};
    scene.channels = o.channels == "left"    ? channel::Channels::left
                     : o.channels == "right" ? channel::Channels::right
                     : o.channels == "both"  ? channel::Channels::both
                                             : channel::Channels::mono;
    // Integer samples have no NaN or infinity, so these need the float format.
    if ((!scene.nanAt.empty() || !scene.infAt.empty()) && o.bits != 32)
        throw pc::UserError("--nan-at and --inf-at need a float file (--bits 32)");
    const channel::SceneAudio made = channel::renderScene(scene);
    channel::writeWavFrames(o.out, made.audio, scene.signal.rate, made.channels, o.bits);
    // Writes the text that the renderer reports as sent, not the input, which may hold characters
    // the code cannot carry. This is the text to score a decoder against.
    if (!o.sentOut.empty()) {
        std::ofstream sent(o.sentOut, std::ios::binary);
        if (!(sent << made.sent)) throw pc::UserError(o.sentOut + ": cannot write");
    }
    // The samples of all channels are in one vector, hence the division by the channel count:
    // 96000 samples in two channels at 8000 a second are 6.0 s. The line goes to standard error,
    // apart from any output.
    std::fprintf(stderr, "%s: %zu codes, %.1f s\n", o.out.c_str(), made.codes.size(),
                 static_cast<double>(made.audio.size()) / made.channels / scene.signal.rate);
    return 0;
}

struct VoiceOptions {
    std::string out;
    double seconds = 600;
    int rate = 8000;
    // Empty means no noise is added at all.
    std::optional<double> snr;
    std::uint32_t seed = 1;
    int bits = 16;
};

int voice(const VoiceOptions& o) {
    // The length is cut down to whole samples: 0.1 s at 8000 a second gives 800.
    const auto samples = static_cast<std::size_t>(o.seconds * o.rate);
    std::vector<float> audio = channel::voiceLike(samples, o.rate, 0.02, o.seed);
    // Only the SNR and the seed are set, and the other channel settings keep their defaults. The
    // noise seed is one above the voice's, so one --seed fixes both.
    if (o.snr) {
        channel::ChannelSettings noise;
        noise.snrDb = o.snr;
        noise.seed = o.seed + 1;
        audio = channel::passThroughChannel(audio, o.rate, noise);
    }
    // Scaling comes after the noise, so that the level is fitted to the sum that is written.
    channel::fitToFullScale(audio);
    writeWav(o.out, audio, o.rate, o.bits);
    return 0;
}

}  // namespace

// Declares the four subcommands, parses the command line and runs the one chosen. The parser holds
// references to the variables declared here and fills them while parsing, so they must live until
// then, and their initial values serve as the defaults.
int main(int argc, char** argv) {
    CLI::App app{"AFSK RTTY through a simulated HF channel, and its character error rate"};
    // Exactly one subcommand must be given, so the tests after parsing need no case for none.
    app.require_subcommand(1);

    GenerateOptions g;
    // These two are references into `g`, so options bound through them land directly in the scene
    // that generate renders.
    channel::SignalSettings& signal = g.scene.signal;
    channel::ChannelSettings& chan = g.scene.channel;
    auto* gen = app.add_subcommand("generate", "a text as AFSK RTTY through the channel, to a WAV");
    gen->add_option("--text", g.text, "the text to send (- for standard input)");
    gen->add_option("--out", g.out, "the WAV file to write")->required();
    gen->add_option("--sent-out", g.sentOut, "the text as a perfect copy prints it, to this file");
    // Restricting the words here is what lets generate compare with "ascii" alone and take the
    // rest as Murray.
    gen->add_option("--code", g.code, "murray (5N1.5) or ascii (7S2)")
        ->check(CLI::IsMember({"murray", "ascii"}));
    gen->add_option("--baud", signal.baud, "bits per second")->check(CLI::Range(10.0, 300.0));
    gen->add_option("--stop-bits", signal.stopBits,
                    "mark after the data bits (Murray 1.5, ASCII 2; 1, 1.42, 0.8 ...)")
        ->check(CLI::Range(0.5, 10.0));
    gen->add_option("--stop-bits-max", signal.stopBitsMax,
                    "each character's stop drawn from --stop-bits to this");
    gen->add_option("--gap-bits", signal.gapBits, "extra mark between characters, bits")
        ->check(CLI::Range(0.0, 1000.0));
    gen->add_option("--gap-bits-max", signal.gapBitsMax,
                    "each pause drawn from --gap-bits to this");
    // The two speeds depend on each other, so they are checked together in generate and not here.
    gen->add_option("--keys-min", signal.keysPerSecondMin, "typed: the slowest keys a second");
    gen->add_option("--keys-max", signal.keysPerSecondMax, "typed: the fastest keys a second");
    gen->add_option("--over", g.scene.overCharacters,
                    "overs of about this many characters, the carrier off between");
    gen->add_option("--over-gap", signal.overGapSeconds, "seconds of no carrier between overs");
    gen->add_option("--quiet-before", signal.quietBeforeSeconds,
                    "seconds of no carrier before the first over");
    gen->add_option("--mark", signal.markHz, "mark tone, Hz")->check(CLI::Range(100.0, 3600.0));
    gen->add_option("--shift", signal.shiftHz, "space - mark, Hz")->check(CLI::Range(20.0, 1000.0));
    gen->add_flag("--reverse", signal.reverse, "mark and space swapped within the pair");
    gen->add_option("--rate", signal.rate, "samples per second")->check(CLI::Range(8000, 192000));
    gen->add_option("--lead", signal.leadSeconds, "seconds of mark before and after");
    gen->add_option("--key-seed", signal.seed, "of the random stops, pauses and key times");
    gen->add_option("--bits", g.bits, "bits per sample in the WAV (32: float)")
        ->check(CLI::IsMember({8, 16, 32}));
    // Bound to a plain number in `g` and not to the channel, since generate copies it only when
    // the option was present.
    gen->add_option("--snr", g.snr, "white noise: SNR in 3 kHz, dB");
    gen->add_option("--offset", chan.offsetHz, "frequency offset, Hz");
    gen->add_option("--drift", chan.driftHzPerSecond,
                    "frequency drift from the start, Hz a second (a rig warming up)");
    gen->add_flag("--fading", chan.fading, "two-path selective fading");
    gen->add_option("--delay-ms", g.delayMs, "the second path's delay, ms");
    gen->add_option("--doppler", chan.dopplerHz, "Doppler spread, Hz");
    // The names are checked here, and generate still refuses one that fadingProfile does not know.
    gen->add_option("--profile", g.profile, "two-path fading: good, moderate, poor or flutter")
        ->check(CLI::IsMember({"good", "moderate", "poor", "flutter"}));
    gen->add_option("--carrier", g.carriers, "a steady carrier, HZ or HZ:DB against the signal");
    gen->add_option("--tone-down", g.toneDown, "hold one tone down: mark or space")
        ->check(CLI::IsMember({"mark", "space"}));
    gen->add_option("--tone-down-db", g.toneDownDb, "by this much (20)");
    gen->add_option("--neighbour-offset", g.neighbourOffset,
                    "a second RTTY signal this far from the pair, Hz (300)");
    gen->add_option("--neighbour-db", g.neighbourDb, "its level against the signal (6)");
    gen->add_option("--voice-db", g.voiceDb, "voice-like audio at this level against the signal");
    // This and the next three options can hold or cause samples that need a float file; generate
    // checks them against --bits.
    gen->add_option("--nan-at", g.scene.nanAt, "a NaN sample at these seconds (--bits 32)");
    gen->add_option("--inf-at", g.scene.infAt, "an infinite sample at these seconds (--bits 32)");
    gen->add_option("--crash-at", g.crashAt, "a static crash at these seconds (--bits 32)");
    gen->add_option("--crashes-per-second", g.crashesPerSecond,
                    "static crashes at random times, this many a second (--bits 32)");
    gen->add_option("--crash-ms", g.crashMs, "each crash this long (5)")
        ->check(CLI::Range(0.1, 1000.0));
    gen->add_option("--crash-db", g.crashDb, "each crash this far above the signal, in 3 kHz (30)");
    gen->add_option("--qsb-db", g.qsbDb, "QSB: the signal's level swings this deep")
        ->check(CLI::Range(0.0, 80.0));
    gen->add_option("--qsb-hz", g.qsbHz, "QSB: this many times a second (0.1)")
        ->check(CLI::Range(0.001, 20.0));
    gen->add_flag("--agc", g.agc, "a receiver's AGC on everything heard, last");
    gen->add_option("--space-shifts", g.spaceShifts,
                    "around a space the sender sends FIGS again before figures (figs), keeps "
                    "the case (keep) or counts on the receiver unshifting (unshift: no LTRS)")
        ->check(CLI::IsMember({"figs", "keep", "unshift"}));
    gen->add_option("--channels", g.channels,
                    "mono, or stereo with the signal in the left, right or both channels")
        ->check(CLI::IsMember({"mono", "left", "right", "both"}));
    // Also the base of the neighbour's seed. The random stops, pauses and key times have their
    // own, --key-seed, so the noise can be varied while the keying stays the same.
    gen->add_option("--seed", chan.seed, "of the noise, the fading and what else is heard");

    VoiceOptions v;
    auto* voiceCommand = app.add_subcommand("voice", "voice-like audio alone, to a WAV");
    voiceCommand->add_option("--out", v.out, "the WAV file to write")->required();
    voiceCommand->add_option("--seconds", v.seconds, "how long (600)")
        ->check(CLI::Range(0.1, 36000.0));
    voiceCommand->add_option("--rate", v.rate, "samples per second")
        ->check(CLI::Range(8000, 48000));
    // Bound to an optional, which stays empty unless the option is given, so no count is needed as
    // with generate's --snr.
    voiceCommand->add_option("--snr", v.snr, "white noise: SNR in 3 kHz against the voice, dB");
    voiceCommand->add_option("--seed", v.seed, "which voice");
    voiceCommand->add_option("--bits", v.bits, "bits per sample in the WAV (32: float)")
        ->check(CLI::IsMember({8, 16, 32}));

    std::size_t characters = 1000;
    std::uint32_t seed = 1;
    bool contest = false;
    auto* textCommand = app.add_subcommand("text", "one of our station texts, to standard output");
    textCommand->add_option("--chars", characters, "at least this many characters");
    textCommand->add_option("--seed", seed, "which text");
    textCommand->add_flag("--contest", contest, "contest exchanges (K1ABC 599 017 017 W2XYZ)");

    // These hold paths, not texts; the files are read after parsing.
    std::string sent, printed;
    bool murray = false;
    auto* score = app.add_subcommand("score", "character error rate of a printed text");
    score->add_option("sent", sent, "the text sent")->required();
    score->add_option("printed", printed, "the text printed (UTF-8)")->required();
    score->add_flag("--murray", murray, "the sent text as Murray code can carry it");

    // On a parse error or a request for help this macro prints the message and returns from main,
    // so nothing below runs with half-read options.
    CLI11_PARSE(app, argc, argv);
    try {
        // A subcommand tests true when it was the one on the command line. With the first three
        // ruled out, what remains is score.
        if (*gen) return generate(g, *gen);
        if (*voiceCommand) return voice(v);
        if (*textCommand) {
            const std::string text = contest ? channel::contestExchanges(characters, seed)
                                             : channel::stationText(characters, seed);
            // Written without a line end of its own, so the output is the text exactly.
            std::fputs(text.c_str(), stdout);
            return 0;
        }
        std::string sentText = readText(sent);
        // Reduces the sent text to what Murray code can carry before the comparison, so that a
        // decoder is not charged for characters that could not have been sent.
        if (murray) sentText = channel::murrayPrintable(sentText);
        // The rate is over the characters sent, so 3 errors in 200 print as 1.500%, and many added
        // characters can take it above 100%.
        const channel::ErrorCount count = channel::characterErrors(sentText, readText(printed));
        std::printf("%zu errors in %zu characters: CER %.3f%%\n", count.errors, count.sent,
                    100 * count.rate());
    } catch (const pc::UserError& e) {
        // Catches the errors meant for the user, from generate and from reading the texts; the
        // status 2 tells them from a run that worked.
        std::fprintf(stderr, "rtty_channel: %s\n", e.what());
        return 2;
    }
    return 0;
}
