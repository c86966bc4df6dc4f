// The software terminal unit's figures beside minimodem's on the same files: character error
// rates in white noise and under every condition a station's signal meets on the air (stop
// lengths, pauses, sender rates, overs, neighbours, carriers, fading, one tone down, voice,
// bad samples, static crashes, QSB, senders that count on unshift-on-space, stereo and high-rate
// files), the decision delay, and the speed of decoding ten minutes of audio at 8 and
// 48 kHz. Each file is decoded through the whole machine (the terminal program's receive
// window is what is "printed"); "codes" is the demodulator's own decisions, before a lost
// case shift garbles the printing.
//
// "timed bits" is a reference: bit-by-bit decisions that know each character's timing.
//
// Usage: tu_modem_bench [CHARACTERS [SECTION...]] — characters a point (default 2000; the
// white-noise table takes five times as many, the fading sweeps nine texts of half as many), and
// only the sections named, of awgn, stops, besides, fading, sweeps, own, bad, crashes, qsb,
// neighbours, overs, usos, ccir, files, rulepins and timing (default all). The rows of the tables
// come from the conditions of tools/bench_conditions.cpp, which the sweep (rtty_sweep) holds to its
// baseline. With RTTY_BENCH_SWEEP set, each point of the fading sweeps is printed on standard
// error.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_conditions.h"
#include "edit_distance.h"
#include "machine_decode.h"
#include "pc/uart.h"
#include "pc/user_error.h"
#include "peer_command.h"
#include "scene.h"
#include "station_text.h"
#include "tu/afsk_demodulator.h"
#include "tu/afsk_receiver.h"
#include "tu/audio_file_reader.h"
#include "tu/sample_clock.h"
#include "tu/wav_writer.h"
#include "typed_keys.h"
#include "voice_like.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The process id keeps simultaneous runs apart. It is evaluated before any fork, so the sweep's
// children share this directory and need file names of their own. The end of main removes it.
const fs::path work = fs::temp_directory_path() / ("rtty_tu_bench_" + std::to_string(getpid()));
// Set once in main before any section runs, so forked children inherit it. While false,
// minimodemBest returns an unmeasured score and the tables show a dash.
bool haveMinimodem = false;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using Mode = channel::LineMode;
const Mode& mode45 = channel::murray45();
const Mode& mode74 = channel::murray74();

struct Recording {
    std::string path;
    std::string sent;  // as a perfect copy prints it
    // As a perfect copy prints it on a terminal that unshifts on a blank, as minimodem's does:
    // its figures are scored against this.
    std::string sentUnshifting;
    std::vector<std::uint8_t> codes;
    std::vector<channel::KeyedCode> keyed;
    int rate = 8000;
    int channels = 1;
    double seconds = 0;
    // Stays 1 for a text sent in one go, so that it can serve as a divisor.
    std::size_t overs = 1;
};

Recording record(const std::string& name, const channel::Scene& scene) {
    const channel::SceneRecording made = channel::recordScene((work / name).string(), scene);
    Recording r;
    r.path = made.path;
    r.sent = made.sent;
    r.codes = made.audio.codes;
    r.sentUnshifting = scene.ascii ? r.sent : channel::printedUnshiftingOnSpace(r.codes);
    r.keyed = made.audio.keyed;
    r.rate = made.rate;
    r.channels = made.audio.channels;
    r.seconds = static_cast<double>(made.audio.audio.size()) / r.channels / r.rate;
    if (scene.overCharacters > 0)
        r.overs = channel::oversOf(scene.text, scene.overCharacters).size();
    return r;
}

// Audio of a Murray text made elsewhere (our transmitter, or nothing sent at all): our
// transmitter sends a FIGS after a space before figures, so a receiver that unshifts on space
// prints the text as typed.
Recording recordAudio(const std::string& name, const std::vector<float>& audio, int rate,
                      const std::string& text) {
    Recording r;
    r.path = (work / name).string();
    r.sent = r.sentUnshifting = channel::murrayPrintable(text);
    r.rate = rate;
    r.seconds = static_cast<double>(audio.size()) / rate;
    tu::WavWriter writer(r.path, rate, 16);
    writer.write(audio);
    return r;
}

struct Score {
    double cer = -1;  // -1: not measured
    std::size_t errors = 0, sent = 0;
    std::size_t printed = 0, added = 0;
    double seconds = 0;
    std::string setting;
    std::string text;  // what was printed
};

// Counts characters rather than bytes and leaves out line ends. UTF-8 continuation bytes have the
// form 10xxxxxx and are skipped: C3 A9 is two bytes but counts once, for C3.
std::size_t printedCharacters(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        n += c != '\n' && c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

Score scored(const std::string& sent, const std::string& printed) {
    Score s;
    const channel::ErrorCount count = channel::characterErrors(sent, printed);
    s.cer = count.rate();
    s.errors = count.errors;
    s.sent = count.sent;
    s.added = count.added;
    s.printed = printedCharacters(printed);
    return s;
}

Score ours(const Recording& r, const Mode& mode, tu::Settings settings = {}) {
    const auto start = Clock::now();
    const auto run = channel::runTerminal(settings, std::make_unique<tu::AudioFileReader>(r.path),
                                          nullptr, std::string("0.5 key ") + mode.key + "\n");
    // Unshifting on space (the default), the program prints what minimodem does.
    Score s = scored(settings.ltrsAfterSpace ? r.sentUnshifting : r.sent, run.printed);
    s.seconds = secondsSince(start);
    s.text = run.printed;
    return s;
}

// The codes the demodulator gave against those sent: the modem's own error rate.
Score oursCodes(const Recording& r, const Mode& mode, const tu::Settings& settings = {}) {
    tu::AudioFileReader reader(r.path);
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    tu::AfskDemodulator demodulator(tu::demodulatorSettingsFor(settings));
    demodulator.setFrame(tu::Frame::from(mode.line));
    std::vector<tu::DecodedCharacter> decoded;
    demodulator.push(audio, decoded);
    demodulator.finish(decoded);
    const auto asText = [&](std::uint8_t byte) {
        return static_cast<char>(mode.ascii ? 0x20 + (byte & 0x5F) : 0x40 + (byte & 0x1F));
    };
    std::string sent, received;
    for (const std::uint8_t c : r.codes)
        sent += asText(c);
    for (const auto& d : decoded)
        received += d.errors & pc::lsr::framingError ? '#' : asText(d.byte);
    return scored(sent, received);
}

Score minimodemWith(const Recording& r, const std::string& options) {
    const auto start = Clock::now();
    const std::string text =
        channel::commandOutput("minimodem --rx -q -f " + r.path + " " + options + " 2>/dev/null");
    const double seconds = secondsSince(start);
    std::string clean;
    for (const char c : text) {
        if (c != '\r') clean += c;
    }
    Score s = scored(r.sentUnshifting, clean);
    s.seconds = seconds;
    s.setting = options;
    s.text = std::move(clean);
    return s;
}

// A reference receiver's character error rate: each data bit of a Murray code decided by the
// energy at the mark and at the space over exactly that bit, the timing and the tones known
// (in white noise it is about 0.7 dB short of ideal noncoherent FSK, since the tones glide
// between bits and are not orthogonal over one; whole-character decisions can beat it).
double timedBitsCer(const Recording& r, double baud = 45.45, double markHz = 2125,
                    double spaceHz = 2295) {
    // Needs `codes` and `keyed` from a scene, and the tones and rate the scene was sent with. The
    // defaults fit only the 45.45-baud mode at the usual tones.
    tu::AudioFileReader reader(r.path);
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    // At 8000 samples a second this is about 176.02 samples, so bit edges fall between samples.
    const double bit = tu::modemRate / baud;
    const auto energy = [&](double from, double hz) {
        std::complex<double> sum = 0;
        // Both edges are rounded from exact positions, so neighbouring bits meet without a gap or
        // an overlap and the rounding does not add up along a character.
        const auto first = static_cast<std::size_t>(std::lround(from));
        const auto last = static_cast<std::size_t>(std::lround(from + bit));
        for (std::size_t i = first; i < std::min(last, audio.size()); ++i)
            sum += static_cast<double>(audio[i]) *
                   std::polar(1.0,
                              -2 * std::numbers::pi * hz * static_cast<double>(i) / tu::modemRate);
        // The squared magnitude of the correlation does not depend on the tone's phase, which is
        // unknown.
        return std::norm(sum);
    };
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < r.codes.size(); ++k) {
        const auto start = static_cast<double>(r.keyed[k].startSample);
        for (int b = 0; b < 5; ++b) {
            // Bit b starts 1 + b bits after the start bit's edge: at 176 samples a bit, b = 0
            // begins 176 samples in and b = 4 begins 880 in. Codes go out lowest bit first, hence
            // the shift by b below.
            const double at = start + (1 + b) * bit;
            const bool mark = energy(at, markHz) > energy(at, spaceHz);
            if (mark != (((r.codes[k] >> b) & 1) != 0)) {
                ++wrong;
                // One wrong bit makes the whole character wrong, and further wrong bits in it must
                // not count again.
                break;
            }
        }
    }
    return static_cast<double>(wrong) /
           static_cast<double>(std::max<std::size_t>(1, r.codes.size()));
}

// minimodem's best: its line's rate, 1, 1.5 and 2 stop bits, the tones given or its own
// carrier detection (-a).
Score minimodemBest(const Recording& r, const Mode& mode, double markHz = 2125,
                    double spaceHz = 2295) {
    // Its rate is -1 until a run has been scored, which the comparison below takes as "nothing
    // yet" and percent prints as a dash.
    Score best;
    if (!haveMinimodem) return best;
    char tones[64];
    std::snprintf(tones, sizeof tones, " -M %g -S %g", markHz, spaceHz);
    // Three stop lengths, each with the tones given and with -a, make six runs a recording. The
    // best is chosen afterwards by comparing with the text sent, which favours minimodem over a
    // user who must pick one setting.
    for (const char* stop : {"1", "1.5", "2"}) {
        for (const bool automatic : {false, true}) {
            const std::string options = std::string(mode.minimodem) + " --stopbits " + stop +
                                        (automatic ? std::string(" -a") : std::string(tones));
            const Score s = minimodemWith(r, options);
            // On a tie the earlier setting stays.
            if (best.cer < 0 || s.cer < best.cer) best = s;
        }
    }
    return best;
}

// Why minimodem printed nothing from a file, when it refused it (a stereo file): its message.
std::string minimodemRefusal(const Recording& r, const Mode& mode) {
    const std::string said = channel::commandOutput("minimodem --rx -q -f " + r.path + " " +
                                                    mode.minimodem + " 2>&1 >/dev/null || echo");
    if (said.empty() || said.back() != '\n' || said.size() < 2) return "";
    // The last line is the blank that says it failed; the message is before it, after the
    // file's name.
    std::string message = said.substr(0, said.size() - 2);
    if (message.starts_with(r.path + ": ")) message.erase(0, r.path.size() + 2);
    return message;
}

// A score that was not measured gives a dash; otherwise 0.0123 becomes "1.230 %".
std::string percent(const Score& s) {
    if (s.cer < 0) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f %%", 100 * s.cer);
    return text;
}

void row(const std::string& what, const std::string& goal, const std::string& printed,
         const std::string& codes, const std::string& theirs) {
    std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), goal.c_str(), printed.c_str(),
                codes.c_str(), theirs.c_str());
    // Shows each row as soon as it is measured, also when the output goes to a file or a pipe.
    std::fflush(stdout);
}

void header(const char* first) {
    // The five columns must stay in step with those printed by row.
    std::printf(
        "\n| %s | goal | rtty, printed | rtty, codes | minimodem (best) |\n"
        "|---|---|---|---|---|\n",
        first);
}

// Sums of scores over the texts of a condition.
struct Tally {
    std::size_t errors = 0, sent = 0, added = 0;
    bool measured = false;
    void add(const Score& s) {
        if (s.cer < 0) return;
        errors += s.errors;
        sent += s.sent;
        added += s.added;
        measured = true;
    }
    std::string percent() const {
        if (!measured) return "—";
        char text[32];
        std::snprintf(text, sizeof text, "%.3f %%",
                      100.0 * static_cast<double>(errors) /
                          static_cast<double>(std::max<std::size_t>(1, sent)));
        return text;
    }
};

// A condition of the table: each of its texts through its channel, scored three ways (and by
// the timed bits where asked); a file the terminal unit refuses is said so.
void conditionRow(const channel::Condition& c) {
    Tally mine, codes, theirs;
    double idealWrong = 0, idealCodes = 0;
    std::size_t starts[2] = {}, startsSent = 0;
    double seconds = 0;
    std::string refused, theirsRefused;
    for (const channel::Scene& scene : c.scenes) {
        const Recording r = record("condition.wav", scene);
        seconds += r.seconds;
        const double markHz =
            scene.signal.reverse ? scene.signal.markHz + scene.signal.shiftHz : scene.signal.markHz;
        const double spaceHz =
            scene.signal.reverse ? scene.signal.markHz : scene.signal.markHz + scene.signal.shiftHz;
        std::string printed;
        try {
            const Score s = ours(r, *c.mode, c.settings);
            printed = s.text;
            mine.add(s);
            // Our transmitter's codes are its own: no list of them to hold its decisions to.
            if (!scene.ownTransmitter) codes.add(oursCodes(r, *c.mode, c.settings));
        } catch (const pc::UserError& e) {
            // The message names the file first; the reason is what the row shows.
            const std::string message = e.what();
            refused = message.substr(std::min(message.size(), r.path.size() + 2));
        }
        const Score t = minimodemBest(r, *c.mode, markHz, spaceHz);
        theirs.add(t);
        if (haveMinimodem && t.cer >= 1 && theirsRefused.empty())
            theirsRefused = minimodemRefusal(r, *c.mode);
        if (c.timedBits && r.rate == tu::modemRate && r.channels == 1) {
            idealWrong += timedBitsCer(r, scene.signal.baud, markHz, spaceHz) *
                          static_cast<double>(r.codes.size());
            idealCodes += static_cast<double>(r.codes.size());
        }
        if (c.overStarts) {
            const channel::ErrorCount mineAtStarts = channel::overStartErrors(
                c.settings.ltrsAfterSpace ? r.sentUnshifting : r.sent, printed);
            starts[0] += mineAtStarts.errors;
            startsSent += mineAtStarts.sent;
            if (haveMinimodem)
                starts[1] += channel::overStartErrors(r.sentUnshifting, t.text).errors;
        }
    }
    if (!c.scenes.empty() && c.scenes.front().stationSilent) {
        // Nothing sent: what is printed is junk, counted a minute.
        const double minutes = seconds / 60;
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.1f", static_cast<double>(mine.added) / minutes);
        std::snprintf(b, sizeof b, "%.1f", static_cast<double>(theirs.added) / minutes);
        row(c.name, c.goal, refused.empty() ? a : "refused (" + refused + ")", "",
            haveMinimodem ? b : "—");
        return;
    }
    std::string goal = c.goal;
    if (idealCodes > 0) {
        char text[48];
        std::snprintf(text, sizeof text, "(timed bits %.3f %%)", 100 * idealWrong / idealCodes);
        goal += (goal.empty() ? "" : " ") + std::string(text);
    }
    const std::string ours = refused.empty() ? mine.percent() : "refused (" + refused + ")";
    row(c.name, goal, ours, refused.empty() ? codes.percent() : "",
        theirsRefused.empty() ? theirs.percent() : "refused (" + theirsRefused + ")");
    const bool crashes = !c.scenes.empty() && c.scenes.front().channel.crashes &&
                         !c.scenes.front().channel.crashes->at.empty();
    if (crashes && refused.empty()) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.1f", static_cast<double>(mine.errors) / c.scenes.size());
        std::snprintf(b, sizeof b, "%.1f", static_cast<double>(theirs.errors) / c.scenes.size());
        row("  characters lost a crash", c.goal, a, "", haveMinimodem ? b : "—");
    }
    if (c.overStarts) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%zu in %zu / %zu in %zu", starts[0], startsSent, mine.errors,
                      mine.sent);
        std::snprintf(b, sizeof b, "%zu in %zu / %zu in %zu", starts[1], startsSent, theirs.errors,
                      theirs.sent);
        row("  errors in the first " + std::to_string(channel::overStartCharacters) +
                " characters of each over / in the whole overs",
            "", a, "", haveMinimodem ? b : "—");
    }
    if (!c.scenes.empty() && c.scenes.front().overCharacters > 0 && refused.empty()) {
        std::size_t overCount = 0;
        for (const channel::Scene& scene : c.scenes)
            overCount += channel::oversOf(scene.text, scene.overCharacters).size();
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.2f", static_cast<double>(mine.added) / overCount);
        std::snprintf(b, sizeof b, "%.2f", static_cast<double>(theirs.added) / overCount);
        row("  characters added an over (junk)", "", a, "", haveMinimodem ? b : "—");
    }
}

// The text and the channel get different seeds derived from one number. Rows built with the same
// length and seed share both, so a difference between them comes from the condition under test.
channel::Scene stationScene(std::size_t characters, std::uint32_t seed, double snr) {
    channel::Scene scene;
    scene.text = channel::stationText(characters, seed);
    scene.channel.snrDb = snr;
    scene.channel.seed = seed + 1000;
    return scene;
}

// The lowest SNR at which the CER is 1 % or less, between the grid points by the logarithm of
// the CER; nothing when no point of the grid reaches it.
std::string snrForOnePercent(const std::vector<double>& snrs, const std::vector<double>& cers) {
    // Walks up from the lowest SNR and stops at the first point that is measured and good enough;
    // a later rise of the error rate is not looked at. The grid must not be empty, since the last
    // line reads its final point.
    for (std::size_t i = 0; i < snrs.size(); ++i) {
        if (cers[i] < 0 || cers[i] > 0.01) continue;
        char text[32];
        // There is no lower point to interpolate from, so the grid's start is given as an upper
        // bound.
        if (i == 0) {
            std::snprintf(text, sizeof text, "≤ %.1f dB", snrs[0]);
            return text;
        }
        // The floor of 1e-5 keeps the logarithm finite when a point had no errors at all.
        const double a = std::log(std::max(cers[i - 1], 1e-5)),
                     b = std::log(std::max(cers[i], 1e-5));
        // For example, 4 % at 6 dB and 0.5 % at 8 dB give a = -3.22 and b = -5.30; ln 0.01 is
        // -4.61, so x is 0.67 and the result 7.3 dB.
        const double x = a == b ? 0 : (a - std::log(0.01)) / (a - b);
        std::snprintf(text, sizeof text, "%.1f dB", snrs[i - 1] + x * (snrs[i] - snrs[i - 1]));
        return text;
    }
    return "> " + std::to_string(static_cast<int>(snrs.back())) + " dB";
}

// The texts and channels a point of a fading sweep is measured on: one lost case shift prints
// tens of characters wrong, and a slow fade lasts seconds, so one text makes a coarse figure.
constexpr std::uint32_t sweepSeeds = 9;

// One point of a sweep, averaged over the sweep's texts, each measured in a process of its own
// at the same time (printed, codes, minimodem, timed bits).
std::array<double, 4> sweepPoint(double snr, double delaySeconds, double dopplerHz,
                                 std::size_t characters) {
    // Each child's process id with the read end of its pipe. The first loop starts them all before
    // the second waits for any, which is what lets them run side by side.
    std::vector<std::pair<pid_t, int>> children;
    for (std::uint32_t k = 0; k < sweepSeeds; ++k) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            close(ends[0]);
            // Texts and channels take seeds 40 to 45, the same at each SNR, so the points of a
            // sweep differ in noise level and not in material.
            channel::Scene scene = stationScene(characters, 40 + k, snr);
            scene.channel.fading = true;
            scene.channel.delaySeconds = delaySeconds;
            scene.channel.dopplerHz = dopplerHz;
            // The children share one directory, so the file name carries k; with a common name
            // they would overwrite each other's audio.
            const Recording r = record("fading" + std::to_string(k) + ".wav", scene);
            const std::array<double, 4> figures{ours(r, mode45).cer, oursCodes(r, mode45).cer,
                                                minimodemBest(r, mode45).cer, timedBitsCer(r)};
            // Four doubles are 32 bytes, which a pipe takes whole, so the child can finish before
            // the parent starts to read.
            const bool written = write(ends[1], figures.data(), sizeof figures) == sizeof figures;
            // Leaves without flushing or running exit handlers. Table text still waiting in the
            // output buffer was inherited from the parent and would otherwise be printed again by
            // each child.
            _exit(written ? 0 : 1);
        }
        // The parent must give up its write end, or its read would wait for ever on a child that
        // died without writing.
        close(ends[1]);
        children.emplace_back(pid, ends[0]);
    }
    std::array<double, 4> sum{};
    for (const auto& [pid, from] : children) {
        std::array<double, 4> figures{};
        // The new variable already hides the function's name here, hence the `::`. A child that
        // died gives a short read, which ends the bench rather than falsifying the average.
        const bool read = ::read(from, figures.data(), sizeof figures) == sizeof figures;
        close(from);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("a sweep point failed");
        // Each figure is averaged over the six texts. Without minimodem its entries are all -1, so
        // the mean stays negative and still reads as not measured.
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += figures[i] / sweepSeeds;
    }
    return sum;
}

void fadingSweep(const std::string& what, const std::string& goal, double delaySeconds,
                 double dopplerHz, std::size_t characters) {
    std::vector<double> snrs, printed, codes, theirs, ideal;
    // At most 16 points, 0 to 30 dB. The lists grow together, so one index means the same SNR in
    // all of them.
    for (double snr = 0; snr <= 30; snr += 2) {
        const std::array<double, 4> point = sweepPoint(snr, delaySeconds, dopplerHz, characters);
        snrs.push_back(snr);
        printed.push_back(point[0]);
        codes.push_back(point[1]);
        theirs.push_back(point[2]);
        ideal.push_back(point[3]);
        if (std::getenv("RTTY_BENCH_SWEEP"))
            std::fprintf(stderr, "%s %.0f dB: %.4f %.4f %.4f %.4f\n", what.c_str(), snr,
                         printed.back(), codes.back(), theirs.back(), ideal.back());
        // Past the point where every figure is below 1 %, the rest of the grid tells nothing.
        if (std::max({printed.back(), codes.back(), theirs.back(), ideal.back()}) < 0.003) break;
    }
    // Each curve is reduced to the SNR where it crosses 1 %, so the columns hold decibels here
    // instead of error rates.
    row(what, goal + " (timed bits " + snrForOnePercent(snrs, ideal) + ")",
        snrForOnePercent(snrs, printed), snrForOnePercent(snrs, codes),
        haveMinimodem ? snrForOnePercent(snrs, theirs) : "—");
}

// minimodem's decision delay, found by cutting the file: for a few characters, the least audio
// after the end of the first stop bit (to 10 ms) with which minimodem prints it.
std::string minimodemDelay(const Recording& r, const std::vector<float>& audio) {
    // One fixed setting that matches the sender, since a search over settings for each cut would
    // multiply the runs.
    const std::string options = "--baudot --stopbits 1.5 45.45 -M 2125 -S 2295";
    const std::string cut = (work / "cut.wav").string();
    // How many characters minimodem prints from the first `samples` of the audio.
    const auto printedFrom = [&](std::size_t samples) {
        {
            // The inner block ends the writer's life before minimodem opens the file.
            tu::WavWriter writer(cut, tu::modemRate);
            // Clamped because a cut near the end may ask for more than the recording holds, and a
            // span may not be taken past its end.
            writer.write(std::span<const float>(audio).first(std::min(samples, audio.size())));
        }
        return printedCharacters(
            channel::commandOutput("minimodem --rx -q -f " + cut + " " + options + " 2>/dev/null"));
    };
    const std::size_t step = tu::modemRate / 100;
    std::vector<double> delays;
    std::size_t printable = 0;  // characters the codes so far print
    // Samples about twenty characters, because each one costs several runs of minimodem. With 500
    // codes every 25th is tried.
    const std::size_t every = std::max<std::size_t>(1, r.codes.size() / 20);
    for (std::size_t k = 0; k < r.codes.size(); ++k) {
        // The two shifts, the blank, CR and LF print nothing that is counted, so they do not
        // advance the expected number and are not measured themselves.
        const std::uint8_t code = r.codes[k];
        // Line ends are not counted in what minimodem prints either.
        const bool prints =
            code != 0x1B && code != 0x1F && code != 0 && code != 0x08 && code != 0x02;
        printable += prints ? 1 : 0;
        // The count above must be updated even for characters skipped here, as it stands for
        // everything printed up to and including k. The first ten codes are passed over.
        if (!prints || k % every != 0 || k < 10) continue;
        const auto end = static_cast<std::size_t>(r.keyed[k].endSample);
        std::size_t low = 0, high = 60;  // in 10 ms steps: up to 600 ms
        // Skips a character that 600 ms of further audio does not bring out, such as one lost to
        // noise. It also establishes that `high` is enough, which the search below depends on.
        if (printedFrom(end + high * step) < printable) continue;
        // Halves the range, keeping `high` a cut that prints enough characters and everything
        // under `low` too short; it takes about six runs. This assumes that more audio does not
        // print fewer characters.
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (printedFrom(end + mid * step) >= printable) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        // Steps of 10 ms: a result of 7 means that 60 ms was too little and 70 ms enough.
        delays.push_back(static_cast<double>(low * 10));
    }
    if (delays.empty()) return "—";
    std::ranges::sort(delays);
    char text[96];
    std::snprintf(
        text, sizeof text,
        "median %.0f ms, most %.0f ms (%zu; audio it needs, by cutting the file: a lower bound)",
        delays[delays.size() / 2], delays.back(), delays.size());
    return text;
}

// How long after the end of each character's first stop bit the demodulator hands it over,
// fed 10 ms blocks as a sound card would give them (the receiver's own 20 ms block comes on
// top in a live run).
void decisionDelay(const std::string& what, const Recording& r) {
    // Needs a recording made from a scene in the 45.45-baud mode, since delays are taken against
    // `keyed`.
    tu::AudioFileReader reader(r.path);
    std::vector<float> audio(static_cast<std::size_t>(reader.length()));
    reader.read(audio);
    tu::AfskDemodulator demodulator({});
    demodulator.setFrame(tu::Frame::from(mode45.line));
    const double bit = tu::modemRate / 45.45;
    std::vector<double> delays;
    std::vector<tu::DecodedCharacter> decoded;
    const std::size_t block = tu::modemRate / 100;
    for (std::size_t at = 0; at < audio.size(); at += block) {
        // Leaves only the characters that come out of this block, so that each is timed by the
        // block that released it.
        decoded.clear();
        const std::size_t n = std::min(block, audio.size() - at);
        demodulator.push(std::span<const float>(audio).subspan(at, n), decoded);
        // The number of samples handed over so far stands for the clock. A decision counts from
        // the end of its block, so a delay can read up to 10 ms high.
        const auto pushed = static_cast<double>(at + n);
        for (const auto& d : decoded) {
            // The character sent whose stop bit the decision's sample lies in.
            const auto match = std::ranges::min_element(r.keyed, {}, [&](const auto& k) {
                // Half a bit before the end of the first stop bit is that bit's middle, the place
                // a decision's own sample is compared with.
                return std::abs(static_cast<double>(k.endSample) - 0.5 * bit -
                                static_cast<double>(d.sample));
            });
            // A decision more than two bits from every character sent is a false one and has no
            // delay. The test for the end comes first because an empty `keyed` gives no element to
            // look at.
            if (match == r.keyed.end() ||
                std::abs(static_cast<double>(match->endSample - d.sample)) > 2 * bit)
                continue;
            // At 8000 samples a second, a character ending at sample 10000 and released by the
            // block ending at 10400 took 50 ms.
            delays.push_back((pushed - static_cast<double>(match->endSample)) * 1000 /
                             tu::modemRate);
        }
    }
    std::ranges::sort(delays);
    char text[96] = "—";
    if (!delays.empty())
        std::snprintf(text, sizeof text, "median %.0f ms, 95 %% %.0f ms, most %.0f ms (%zu)",
                      delays[delays.size() / 2], delays[delays.size() * 95 / 100], delays.back(),
                      delays.size());
    // The codes column stays empty; the delay stands in the place of the printed figure.
    row(what, "≤ 150 ms", text, "", haveMinimodem ? minimodemDelay(r, audio) : "—");
}

// minimodem's transmitter, which counts on the receiver unshifting on space (it sends no LTRS
// after a space in figures case), sending contest exchanges through white noise: our receiver
// with its default settings and with --usos.
void minimodemSender(std::size_t n) {
    const std::string name = "contest exchanges from minimodem's transmitter, ";
    if (!haveMinimodem) {
        row(name + "+10 dB", "", "—", "", "—");
        return;
    }
    const std::string text = channel::contestExchanges(n / 2, 90);
    const std::string textPath = (work / "exchanges.txt").string();
    const std::string sentPath = (work / "exchanges.wav").string();
    // Each line ended with CR LF, as a station's typed text goes out: minimodem sends a '\n'
    // as a line feed alone, which a teleprinter (and our terminal) prints a row down in the same
    // column.
    std::string typed;
    for (const char c : text)
        typed += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(textPath) << typed;
    if (std::system(("minimodem --tx -q -R 8000 -f " + sentPath +
                     " --baudot 45.45 -M 2125 -S 2295 < " + textPath + " 2>/dev/null")
                        .c_str()) != 0) {
        row(name + "+10 dB", "", "—", "", "minimodem --tx failed");
        return;
    }
    tu::AudioFileReader reader(sentPath);
    // The carrier keys up 2 s in, once the program is in its mode; minimodem starts its first
    // start bit after two bits of mark.
    const auto quiet = static_cast<std::size_t>(2 * tu::modemRate);
    std::vector<float> audio(quiet + static_cast<std::size_t>(reader.length()));
    reader.read(std::span(audio).subspan(quiet));
    for (const double snr : {10.0, 0.0, -5.0}) {
        channel::ChannelSettings noise;
        noise.snrDb = snr;
        noise.seed = 91;
        const Recording r = recordAudio("exchanges_heard.wav",
                                        channel::passThroughChannel(audio, tu::modemRate, noise),
                                        tu::modemRate, text);
        const Score theirs = minimodemBest(r, mode45);
        char at[32];
        std::snprintf(at, sizeof at, "%+.0f dB", snr);
        if (snr == 10) {
            tu::Settings usos;
            usos.ltrsAfterSpace = true;
            row(name + at + ", default", "≤ 0.5 %", percent(ours(r, mode45)), "", percent(theirs));
            row("  the same, --usos", "", percent(ours(r, mode45, usos)), "", percent(theirs));
        } else {
            row(std::string("  the same, ") + at, "", percent(ours(r, mode45)), "",
                percent(theirs));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 2000;
    const std::vector<std::string> sections(argv + std::min(argc, 2), argv + argc);
    const auto wanted = [&](const char* section) {
        return sections.empty() || std::ranges::find(sections, section) != sections.end();
    };
    haveMinimodem = channel::minimodemInstalled();
    fs::create_directories(work);
    const auto benchStart = Clock::now();
    std::printf(
        "Software terminal unit: 45.45 baud, 170 Hz shift, mark 2125 Hz unless said; %zu "
        "characters a point (white noise %zu, fading sweeps %u texts of %zu a point). minimodem "
        "%s.\n",
        n, 5 * n, sweepSeeds, n / 2,
        haveMinimodem ? "on the same files: the best of its line's rate with 1, 1.5 and 2 stop "
                        "bits, the tones given or -a"
                      : "is not installed");

    const std::vector<channel::Condition> conditions = channel::benchConditions(n);
    // A section's table: its conditions' rows, the rest of its rows after them.
    const auto table = [&](const char* section, const char* title) {
        if (!wanted(section)) return false;
        header(title);
        for (const channel::Condition& c : conditions) {
            if (c.section == section) conditionRow(c);
        }
        return true;
    };
    table("awgn", "AWGN, SNR in 3 kHz (1.5 stop bits)");
    table("stops", "Stops, pauses and rates (SNR in 3 kHz)");
    table("besides", "On the frequency besides (+10 dB unless said)");
    table("fading", "Fading (two paths of equal power)");
    if (wanted("sweeps")) {
        std::printf(
            "\n| SNR for 1 %% CER (sweep 0-30 dB, 2 dB steps) | goal | rtty, printed | rtty, "
            "codes | minimodem (best) |\n|---|---|---|---|---|\n");
        const char* profileGoals[] = {"≤ 8.2 dB", "≤ 8.8 dB", "≤ 10.7 dB", "within 3 dB of ideal"};
        for (std::size_t i = 0; i < 4; ++i) {
            const channel::FadingProfile& p = channel::fadingProfiles[i];
            char what[96];
            std::snprintf(what, sizeof what, "F.1487 %s (%.1f ms, %.1f Hz)", p.name,
                          p.delaySeconds * 1000, p.dopplerHz);
            fadingSweep(what, profileGoals[i], p.delaySeconds, p.dopplerHz, n / 2);
        }
    }
    table("own", "Our own transmitter, read back");
    table("bad", "Bad samples in a float recording (+10 dB)");
    table("crashes", "Static crashes, unclipped (level and SNR in 3 kHz)");
    table("qsb", "QSB (the SNR at the peak)");
    table("neighbours", "A neighbour at the same level, +10 dB");
    table("overs", "Over starts after pauses");
    if (table("usos", "A sender that counts on unshift-on-space")) minimodemSender(n);
    table("ccir", "Watterson channels (Gaussian Doppler) at the SNR that 1 % should reach");
    table("files", "Recordings: stereo, and rates above 48 kHz");
    table("rulepins",
          "What the receiver's rules are for: long crashes, a neighbour as we tune in, "
          "the poor channel, drift");
    if (wanted("timing")) {
        header("Decision delay (last bit to the UART) and speed");
        {
            channel::Scene steady = stationScene(n / 4, 17, 10);
            steady.signal.stopBits = 1.5;
            decisionDelay("decision delay, continuous text, +10 dB", record("delay.wav", steady));
            channel::Scene typed = stationScene(n / 8, 18, 10);
            typed.signal.keysPerSecondMin = 2;
            typed.signal.keysPerSecondMax = 5;
            decisionDelay("decision delay, typed 2-5 keys a second, +10 dB",
                          record("delay.wav", typed));
        }
        for (const auto& [rate, snr] : std::vector<std::pair<int, std::optional<double>>>{
                 {8000, std::nullopt}, {8000, 0}, {8000, -6}, {48000, 0}, {48000, -6}}) {
            // Ten minutes at 45.45 baud: about 3600 characters, clean, at 0 and at -6 dB. Each
            // program as a user runs it, a whole process from its start, in turn five times:
            // the median of each.
            channel::Scene scene = stationScene(3640, 19, 0);
            scene.channel.snrDb = snr;
            scene.signal.rate = rate;
            const Recording r = record("speed.wav", scene);
            const std::string script = (work / "speed.scn").string();
            std::ofstream(script) << "0.5 key F1\n";
            const std::string transcript = (work / "speed.txt").string();
            const std::string ourCommand =
                std::string("exec ") + RTTY_BINARY + " --headless --script " + script +
                " --audio-in " + r.path + " --transcript " + transcript + " --log /dev/null";
            const std::string theirCommand =
                "exec minimodem --rx -q -f " + r.path + " rtty -M 2125 -S 2295 > /dev/null 2>&1";
            const auto timed = [](const std::string& command) {
                const auto start = Clock::now();
                if (std::system(command.c_str()) != 0) return -1.0;
                return secondsSince(start);
            };
            std::vector<double> ourTimes, theirTimes;
            for (int run = 0; run < 5; ++run) {
                ourTimes.push_back(timed(ourCommand));
                if (haveMinimodem) theirTimes.push_back(timed(theirCommand));
            }
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v.empty() ? 0.0 : v[v.size() / 2];
            };
            std::ifstream shown(transcript);
            const std::string printed((std::istreambuf_iterator<char>(shown)),
                                      std::istreambuf_iterator<char>());
            const Score a = scored(r.sentUnshifting, printed);  // unshifting on space, the default
            const Score b = haveMinimodem ? minimodemWith(r, "rtty -M 2125 -S 2295") : Score{};
            const double ours = median(ourTimes), theirs = median(theirTimes);
            char what[96], ourTime[96], theirTime[96], noise[16] = "clean";
            if (snr) std::snprintf(noise, sizeof noise, "%.0f dB", *snr);
            std::snprintf(what, sizeof what, "decoding %.1f minutes of %d kHz audio, %s (process)",
                          r.seconds / 60, rate / 1000, noise);
            std::snprintf(ourTime, sizeof ourTime, "%.3f s, %.3f %% of a core (CER %s)", ours,
                          100 * ours / r.seconds, percent(a).c_str());
            std::snprintf(theirTime, sizeof theirTime, "%.3f s, %.3f %% of a core (CER %s)", theirs,
                          100 * theirs / r.seconds, percent(b).c_str());
            row(what, rate == 48000 ? "faster, < 3 % of a core" : "faster", ourTime, "",
                haveMinimodem ? theirTime : "—");
        }
    }
    std::printf("\nThe whole run: %.0f s.\n", secondsSince(benchStart));
    fs::remove_all(work);
    return 0;
}
