/*
 * Builds the table of conditions a receiver is measured under, and supplies the steps for
 * measuring one. A Table object appends its rows section by section, each a Condition holding one
 * or more Scenes, a goal as text and the receiver settings to use. A Scene is then rendered to a
 * WAV file, which is played into the terminal program, and the printed text can be held against
 * the copy that suits those settings. The file and the recording made from it must both last until
 * the terminal has run. Fixed seeds make a run repeatable, and the character count given by the
 * caller scales most of the texts.
 */
#include "bench_conditions.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "machine_decode.h"
#include "station_text.h"
#include "tu/audio_file_reader.h"
#include "wav_frames.h"

namespace channel {

// The modes are function-local statics because a Condition keeps only a pointer to its mode, which
// must outlive the whole table. The divisor 2560 makes the terminal's rate 115200 / 2560 = 45
// baud, about 1 % below the 45.45 that SignalSettings sends by default.
const LineMode& murray45() {
    static const LineMode mode{"F1", pc::lineSettingsFrom(2560, 0x04), "--baudot 45.45", false};
    return mode;
}
// 115200 / 1556 is 74.04 baud.
const LineMode& murray74() {
    static const LineMode mode{"F2", pc::lineSettingsFrom(1556, 0x04), "--baudot 74", false};
    return mode;
}
// 115200 / 1047 is 110.03 baud. The last member marks the mode as ASCII, which is copied to the
// scene so that it is not keyed as Murray code.
const LineMode& ascii110() {
    static const LineMode mode{"F3", pc::lineSettingsFrom(1047, 0x3E), "-8 110", true};
    return mode;
}

namespace {

// Text and channel get different seeds, 1 and 1001 for instance. Rows built with the same length
// and seed therefore share their text and noise seed, and differ just in what is changed
// afterwards.
Scene stationScene(std::size_t characters, std::uint32_t seed, double snr) {
    Scene scene;
    scene.text = stationText(characters, seed);
    scene.channel.snrDb = snr;
    scene.channel.seed = seed + 1000;
    return scene;
}

// The arguments are passed as doubles, so the format may hold up to three floating-point
// conversions and no %d or %s. Arguments it does not use are ignored, and text beyond 127 bytes is
// cut off.
std::string formatted(const char* format, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The table's rows, section by section.
class Table {
  public:
    explicit Table(std::size_t characters) : n_(characters) {}

    // Callable on a temporary or moved table, since it gives its rows away and leaves nothing to
    // ask for twice. The order of the calls is the order of the rows; quiet() files its rows under
    // "besides" and so has to follow besides() to keep that section in one piece.
    std::vector<Condition> rows() && {
        awgn();
        stops();
        besides();
        quiet();
        fading();
        own();
        bad();
        crashes();
        qsb();
        neighbours();
        overs();
        unshifting();
        ccir();
        files();
        rulePins();
        return std::move(rows_);
    }

  private:
    // The reference returned points into rows_ and holds until the next add(), which may move the
    // vector's storage. Callers therefore set the row's flags, mode or settings at once, before
    // adding another.
    Condition& add(const std::string& section, const std::string& name, const std::string& goal,
                   std::vector<Scene> scenes) {
        Condition c;
        c.section = section;
        c.name = name;
        c.goal = goal;
        c.scenes = std::move(scenes);
        rows_.push_back(std::move(c));
        return rows_.back();
    }

    void awgn() {
        const char* goals[] = {"≤ 0.05 %", "≤ 0.3 %", "≤ 1.3 %", "≤ 4.5 %", "≤ 11 %", "≤ 22 %"};
        // One row for each decibel from -5 down to -10, with goals[i] belonging to -5 - i. The
        // texts are five times the usual length because the goals are small: at 2000 characters a
        // point, 10,000 are sent and 0.05 % of them is 5 errors.
        for (int i = 0; i < 6; ++i) {
            const int snr = -5 - i;
            add("awgn", std::to_string(snr) + " dB", goals[i], {stationScene(5 * n_, 1, snr)})
                .timedBits = true;
        }
    }

    void stops() {
        // Adds one row whose sender differs from the others in what `set` changes. `set` runs
        // last, after text, SNR and ascii are filled in, so it may replace any of them. The
        // address of `mode` is kept in the row, so pass one of the static modes above and never a
        // temporary.
        const auto keyed = [&](const std::string& name, const std::string& goal, double snr,
                               const std::function<void(Scene&)>& set,
                               const LineMode& mode = murray45()) {
            Scene scene = stationScene(n_, 2, snr);
            scene.ascii = mode.ascii;
            set(scene);
            add("stops", name, goal, {scene}).mode = &mode;
        };
        keyed("1.5 stop bits, +10 dB", "", 10, [](Scene&) {});
        keyed("1 stop bit, +10 dB", "≤ 0.1 %", 10, [](Scene& s) { s.signal.stopBits = 1; });
        keyed("1 stop bit, −5 dB", "≤ 0.3 %", -5, [](Scene& s) { s.signal.stopBits = 1; });
        keyed("1.42 stop bits, +10 dB", "≤ 0.1 %", 10, [](Scene& s) { s.signal.stopBits = 1.42; });
        keyed("2 stop bits, +10 dB", "≤ 0.1 %", 10, [](Scene& s) { s.signal.stopBits = 2; });
        keyed("sloppy stop, 0.8-1 bit, +10 dB", "", 10, [](Scene& s) {
            s.signal.stopBits = 0.8;
            s.signal.stopBitsMax = 1;
        });
        keyed("pauses of 0.5-5 bits, +10 dB", "≤ 0.1 %", 10, [](Scene& s) {
            s.signal.gapBits = 0.5;
            s.signal.gapBitsMax = 5;
        });
        keyed("typed, 2-5 keys a second, +10 dB", "≤ 0.1 %", 10, [this](Scene& s) {
            // Keys 0.2 to 0.5 s apart average 0.35 s, against 0.165 s for a character of 7.5 bits
            // sent without a pause. A quarter of the text thus still takes about half the time of
            // the other rows.
            s.text = stationText(n_ / 4, 2);
            s.signal.keysPerSecondMin = 2;
            s.signal.keysPerSecondMax = 5;
        });
        // The sender's rate changes while the terminal stays at 45 baud, so 47.5 is a sender 5.6 %
        // fast and 44.5 one 1.1 % slow. Only 47.0 carries a goal; the comparison is exact because
        // the loop uses that same literal.
        for (const double baud : {44.5, 45.0, 45.78, 45.87, 46.3, 47.0, 47.5})
            keyed(formatted("continuous, %.2f-baud sender, +10 dB", baud),
                  baud == 47.0 ? "≤ 0.5 %" : "", 10, [baud](Scene& s) { s.signal.baud = baud; });
        for (const double baud : {73.0, 74.2, 76.0})
            keyed(
                formatted("74 mode, %.1f-baud sender, +10 dB", baud), "", 10,
                [baud](Scene& s) { s.signal.baud = baud; }, murray74());
        for (const double baud : {106.0, 110.0, 114.0})
            keyed(
                formatted("110-baud ASCII, %.0f-baud sender, pauses, +10 dB", baud), "", 10,
                [baud](Scene& s) {
                    s.signal.baud = baud;
                    s.signal.stopBits = 2;
                    s.signal.gapBits = 0.5;
                    s.signal.gapBitsMax = 5;
                },
                ascii110());
        // Sixty overs of 40 characters (fewer for a short run), the carrier off 3 s between.
        Scene overs = stationScene(std::min<std::size_t>(60, n_ / 30) * 40, 3, 10);
        // The number of overs is capped at 60, reached from 1800 characters upwards; 900
        // characters give 30 overs, a text of 1200. The row's name takes its count from oversOf,
        // the actual split, instead of repeating this sum.
        overs.overCharacters = 40;
        overs.signal.baud = 46.3;
        add("stops",
            std::to_string(oversOf(overs.text, 40).size()) +
                " overs of 40 characters, carrier off between, 46.3 baud, +10 dB",
            "≤ 2 %", {overs});
    }

    void besides() {
        for (const double offset : {250.0, -250.0, 350.0, -350.0}) {
            Scene scene = stationScene(n_ / 2, 4, 10);
            scene.neighbour = Neighbour{offset, 6, 5};
            add("besides", formatted("second RTTY signal +6 dB, %+.0f Hz", offset), "≤ 0.5 %",
                {scene});
        }
        // Steady tones placed around the default pair of 2125 and 2295 Hz: 1955 and 2465 lie one
        // shift of 170 Hz outside it, 2210 is its exact middle, and 2500 is 205 Hz above the space
        // tone. Levels are in dB relative to the signal.
        const struct {
            double hz, db;
            const char* name;
        } carriers[] = {
            {1955, 0, "carrier as strong as the signal at 1955 Hz"},
            {2465, 0, "carrier as strong as the signal at 2465 Hz"},
            {2210, 6, "carrier +6 dB midway, 2210 Hz"},
            {2500, 10, "carrier +10 dB at 2500 Hz"},
        };
        for (const auto& c : carriers) {
            Scene scene = stationScene(n_ / 2, 6, 10);
            scene.channel.carriers = {{c.hz, c.db}};
            add("besides", c.name, "≤ 0.5 %", {scene});
        }
        for (const bool space : {true, false}) {
            Scene scene = stationScene(n_ / 2, 7, 10);
            // These are the two tones of the default pair, 2125 Hz and 170 Hz above it. A change
            // to the defaults in SignalSettings has to be made here too, or the fade would miss
            // the tone it is named for.
            scene.channel.toneFade = ToneFade{space ? 2295.0 : 2125.0, 20, 170};
            const std::string name = space ? "space tone 20 dB down" : "mark tone 20 dB down";
            add("besides", name, "≤ 2 %", {scene});
            // Found as well: the keying test passes only now and then on such a pair.
            add("besides", name + ", --mark auto", "≤ 2 %", {scene}).settings.autoMark = true;
        }
        for (const double offset : {100.0, -100.0}) {
            Scene scene = stationScene(n_ / 2, 8, 0);
            // The channel moves the signal while markHz stays as it was, and the receiver's
            // settings are left alone: it is not told of the error. In the next loop the station's
            // own mark moves instead, and the receiver is set to search for it.
            scene.channel.offsetHz = offset;
            add("besides", formatted("%+.0f Hz off the mark, 0 dB", offset), "< 0.1 %", {scene});
        }
        for (const double mark : {300.0, 1200.0, 2900.0}) {
            Scene scene = stationScene(n_ / 4, 9, 0);
            scene.signal.markHz = mark;
            add("besides", formatted("mark %.0f Hz found (--mark auto), 0 dB", mark), "", {scene})
                .settings.autoMark = true;
        }
        for (const double shift : {170.0, 425.0, 850.0}) {
            for (const double snr : {10.0, 0.0}) {
                // The shift found as well (no --shift); minimodem, which does not search for
                // it, is told the tones.
                Scene scene = stationScene(n_ / 2, 20, snr);
                // With the mark at 1000 Hz the widest pair reaches up to 1850 Hz.
                scene.signal.markHz = 1000;
                scene.signal.shiftHz = shift;
                Condition& c =
                    add("besides",
                        formatted("shift %.0f Hz found with the mark (--mark auto), mark 1000 Hz, "
                                  "%+.0f dB",
                                  shift, snr),
                        "", {scene});
                // Both flags are needed: autoMark alone, as in the rows above, still takes the
                // shift from the settings.
                c.settings.autoMark = true;
                c.settings.autoShift = true;
            }
        }
    }

    // Voice (noise 20 dB below it) and noise alone, the station silent, for about ten minutes
    // (twice the characters of a point): all that prints is junk.
    void quiet() {
        for (const bool voice : {true, false}) {
            Scene scene = stationScene(2 * n_, 21, voice ? 20 : 0);
            scene.stationSilent = true;
            if (voice) scene.voiceDb = 0;
            const std::string what = voice ? "voice on the frequency" : "noise alone";
            // Unlike most goals these are counts of characters a minute, not percentages. The text
            // is never heard but still sets the length: at 2000 characters a point, 4000
            // characters of 7.5 bits last 11 minutes. One scene serves all three rows, so a
            // difference between them comes from the search for mark and shift alone.
            const char* goal = voice ? "≤ 3" : "< 1";
            add("besides", what + ": characters printed a minute", goal, {scene});
            add("besides", what + ", --mark auto", goal, {scene}).settings.autoMark = true;
            Condition& c = add("besides", what + ", --mark auto without --shift", goal, {scene});
            c.settings.autoMark = true;
            c.settings.autoShift = true;
        }
    }

    void fading() {
        Scene flutter = stationScene(n_ / 2, 10, 30);
        flutter.channel.fading = true;
        flutter.channel.delaySeconds = 0.0005;
        flutter.channel.dopplerHz = 10;
        add("fading", "flutter 0.5 ms / 10 Hz, 30 dB", "≤ 1.5 %", {flutter}).timedBits = true;
        // Delay and Doppler are left at the channel's defaults, which the names give as 1 ms and 1
        // Hz; if the defaults change, the names must follow. The scene is used twice, so the
        // second row shows what ATC contributes.
        Scene slow = stationScene(n_ / 2, 11, 10);
        slow.channel.fading = true;
        add("fading", "1 ms / 1 Hz, 10 dB", "", {slow});
        add("fading", "1 ms / 1 Hz, 10 dB, without ATC", "", {slow}).settings.atc = false;
    }

    void own() {
        // Typed at a person's pace into the terminal program, 2-5 keys a second.
        Scene typed = stationScene(n_ / 8, 12, 0);
        typed.ownTransmitter = OwnTyping{2, 5, 13};
        for (const bool clean : {true, false}) {
            Scene scene = typed;
            // An empty SNR means no noise at all, which is different from 0 dB. Both rows type the
            // same text, so the noise is what sets them apart.
            scene.channel.snrDb = clean ? std::nullopt : std::optional<double>(10);
            scene.channel.seed = 14;
            // The name counts the text after murrayPrintable, since that can differ in length from
            // the text asked for.
            add("own",
                std::to_string(murrayPrintable(scene.text).size()) +
                    " characters typed, 2-5 keys a second, " + (clean ? "clean" : "+10 dB"),
                "≤ 0.1 %", {scene});
        }
        // --reverse at both ends: mark 2295 Hz, space 2125 Hz; typed at once, so no more than
        // the type-ahead holds.
        Scene reversed;
        reversed.text = stationText(std::min<std::size_t>(n_ / 4, 1500), 15, false);
        // Each end has a switch of its own: this one swaps the sender's tones, and
        // settings.reverse on the row swaps the receiver's. With just one of them set, mark would
        // be read as space.
        reversed.signal.reverse = true;
        reversed.ownTransmitter = OwnTyping{};
        add("own", "--reverse: our transmitter to our receiver", "", {reversed}).settings.reverse =
            true;
    }

    void bad() {
        for (const bool nan : {true, false}) {
            Scene scene = stationScene(n_ / 2, 16, 10);
            // The text's length at 7.5 bits a character, without the lead or any case shifts. With
            // 2000 characters a point it is 165 s, which puts the bad sample at 55 s, well inside
            // the text.
            const double seconds = static_cast<double>(n_ / 2) * 7.5 / 45.45;
            (nan ? scene.nanAt : scene.infAt) = {seconds / 3};
            add("bad", nan ? "one NaN sample" : "one +Inf sample", "a character or two", {scene});
        }
    }

    void crashes() {
        // One crash in each of three texts, a third of the way in.
        for (const double db : {40.0, 50.0, 60.0}) {
            std::vector<Scene> texts;
            for (std::uint32_t k = 0; k < 3; ++k) {
                Scene scene = stationScene(n_ / 4, 60 + k, 10);
                // The rate of 0 turns off random crashes and leaves the one at the listed time. A
                // third of n_ / 4 characters is n_ / 12, a whole-number division: 2000 gives 166
                // characters, or 27.4 s.
                scene.channel.crashes = Crashes{0, 0.005, db, {n_ / 12 * 7.5 / 45.45}};
                // At +60 dB a crash has 1000 times the signal's amplitude. This flag makes
                // recordScene write floating-point samples, so that the peak reaches the receiver
                // at its full height.
                scene.unclipped = true;
                texts.push_back(scene);
            }
            add("crashes", formatted("one 5 ms crash +%.0f dB, in each of 3 texts, +10 dB", db),
                "≤ 2 characters a crash", texts)
                .timedBits = true;
        }
        // Crashes a second, length in milliseconds and level. The first and last trains cover 1 %
        // of the time and the middle one 2 %, so their goals do not follow from the time covered
        // alone.
        const struct {
            double perSecond, ms, db;
            const char* goal;
        } trains[] = {{2, 5, 30, "≤ 5 %"}, {1, 20, 20, "≤ 4 %"}, {10, 1, 40, "≤ 10 %"}};
        for (const auto& t : trains) {
            Scene scene = stationScene(n_ / 2, 63, 10);
            scene.channel.crashes = Crashes{t.perSecond, t.ms / 1000, t.db, {}};
            scene.unclipped = true;
            add("crashes",
                formatted("crashes %.0f a second, %.0f ms, +%.0f dB, +10 dB", t.perSecond, t.ms,
                          t.db),
                t.goal, {scene})
                .timedBits = true;
        }
    }

    void qsb() {
        // The peak is the SNR given to the channel, and the fade goes down from there. Both rows
        // bottom out at -15 dB, 30 below 15 and 20 below 5, in cycles of 5 and 10 seconds.
        const struct {
            double depth, hz, peak;
            const char* goal;
        } fades[] = {{30, 0.2, 15, "≤ 15 %"}, {20, 0.1, 5, "≤ 20 %"}};
        for (const auto& f : fades) {
            for (const bool agc : {false, true}) {
                Scene scene = stationScene(n_ / 2, 64, f.peak);
                scene.channel.qsb = Qsb{f.depth, f.hz};
                if (agc) scene.channel.agc = Agc{};
                add("qsb",
                    formatted("QSB %.0f dB deep at %.1f Hz, peak %+.0f dB", f.depth, f.hz, f.peak) +
                        (agc ? ", a receiver's AGC ahead" : ""),
                    f.goal, {scene})
                    .timedBits = true;
            }
        }
    }

    void neighbours() {
        for (const double offset : {-200.0, -180.0, 200.0, 180.0, -150.0, 150.0, -250.0, 250.0}) {
            Scene scene = stationScene(n_ / 2, 65, 10);
            scene.neighbour = Neighbour{offset, 0, 66};
            // 180 Hz is just 10 Hz more than the default shift of 170, nearer to it than the other
            // offsets (150 is 20 Hz away, 200 is 30), and these two rows get the looser goal.
            const bool close = offset == -180 || offset == 180;
            add("neighbours", formatted("RTTY neighbour at the same level, %+.0f Hz", offset),
                close ? "≤ 5 %" : "≤ 0.5 %", {scene})
                .timedBits = true;
        }
    }

    void overs() {
        // Overs of 100 characters (forty for a point of 2000 characters), pauses of 0.5-5 bits
        // between the characters and the carrier off 3 s between the overs.
        Scene scene = stationScene(n_ / 50 * 100, 67, 10);
        // The length n_ / 50 * 100 divides first, so the text is a whole number of overs: 2000
        // characters a point give 40 overs, and 1990 give 39.
        scene.overCharacters = 100;
        scene.signal.gapBits = 0.5;
        scene.signal.gapBitsMax = 5;
        add("overs",
            std::to_string(oversOf(scene.text, 100).size()) +
                " overs of 100 characters, pauses of 0.5-5 bits, +10 dB",
            "no more errors than minimodem", {scene})
            .overStarts = true;
        // The same without a pause or any mark before and after each over: the carrier keys up
        // with the first start bit and drops with the last stop bit. With no SNR, clean and
        // with digital silence (samples of exactly zero) before and between the overs, as a
        // recording made by software has.
        const auto bare = [&](std::uint32_t seed, std::optional<double> snr,
                              const std::string& what, const std::string& goal) {
            // The 0 dB is a placeholder, since stationScene takes a plain number and cannot
            // express "no noise"; the next line puts the real value, or none, in its place.
            Scene scene = stationScene(n_ / 50 * 100, seed, 0);
            scene.channel.snrDb = snr;
            scene.overCharacters = 100;
            scene.signal.leadSeconds = 0;
            // Without this the first start bit would be the first sample of the file. The pauses
            // between the overs are the signal's usual overGapSeconds.
            scene.signal.quietBeforeSeconds = 3;
            add("overs",
                std::to_string(oversOf(scene.text, 100).size()) +
                    " overs of 100 characters with no mark before or after, " + what,
                goal, {scene})
                .overStarts = true;
        };
        for (const double snr : {10.0, 3.0})
            bare(167, snr, formatted("%+.0f dB", snr), "no more errors than minimodem");
        bare(169, std::nullopt, "digital silence between", "no errors");
    }

    void unshifting() {
        // Called for its channel alone: the length of 0 asks for no station text, and the contest
        // exchanges take its place below.
        Scene scene = stationScene(0, 68, 10);
        scene.text = contestExchanges(n_ / 2, 68);
        scene.spaceShifts = SpaceShifts::countOnUnshift;
        add("usos", "contest exchanges from a sender that counts on unshift-on-space, default",
            "≤ 0.5 %", {scene});
        // The three rows share one scene and differ in this setting: left at its default, on, and
        // off. perfectCopy reads the same setting, so the text that counts as right changes along
        // with the receiver.
        add("usos", "  the same, --usos", "", {scene}).settings.ltrsAfterSpace = true;
        add("usos", "  the same, unshift-on-space off", "", {scene}).settings.ltrsAfterSpace =
            false;
    }

    void ccir() {
        // The CER over nine texts at the SNR that the figure for 1 % should reach, and 3 dB
        // below it, where the errors still count when the receiver gets better.
        const double goals[] = {8, 9, 8, 12};
        // goals runs parallel to fadingProfiles, so a profile added or moved there needs its
        // figure moved here. The seeds start at 70 in each row, which puts all the profiles and
        // levels through the same nine texts.
        for (std::size_t i = 0; i < 4; ++i) {
            const FadingProfile& p = fadingProfiles[i];
            for (const double snr : {goals[i], goals[i] - 3}) {
                std::vector<Scene> texts;
                for (std::uint32_t k = 0; k < 9; ++k) {
                    Scene scene = stationScene(n_ / 4, 70 + k, snr);
                    scene.channel.fading = true;
                    scene.channel.delaySeconds = p.delaySeconds;
                    scene.channel.dopplerHz = p.dopplerHz;
                    texts.push_back(scene);
                }
                // The exact comparison holds because the loop's first value is goals[i] itself;
                // the row 3 dB lower gets no goal.
                add("ccir",
                    "CCIR " + std::string(p.name) +
                        formatted(" (%.1f ms, %.1f Hz), 9 texts, %+.0f dB", p.delaySeconds * 1000,
                                  p.dopplerHz, snr),
                    snr == goals[i] ? "≤ 1 %" : "", texts)
                    .timedBits = true;
            }
        }
    }

    void files() {
        const struct {
            Channels channels;
            const char* name;
        } stereo[] = {{Channels::left, "stereo, the signal in the left channel, +10 dB"},
                      {Channels::right, "stereo, the signal in the right channel, +10 dB"},
                      {Channels::both, "stereo, the signal in both channels, +10 dB"}};
        for (const auto& s : stereo) {
            Scene scene = stationScene(n_ / 4, 80, 10);
            scene.channels = s.channels;
            add("files", s.name, "decodes as mono does", {scene});
        }
        for (const int rate : {96000, 192000}) {
            Scene scene = stationScene(n_ / 4, 81, 10);
            // The rate is used for the synthesis and also written to the file by recordScene, so
            // the two agree.
            scene.signal.rate = rate;
            add("files", formatted("%.0f kHz file, +10 dB", rate / 1000.0), "decodes", {scene});
        }
    }

    // What the receiver's rules are for, beyond the other sections' conditions: static crashes
    // longer than the blanker cuts out, a station tuned in beside a close neighbour (the
    // receiver starting afresh each time), more texts of the poor Watterson channel than its
    // section takes, where one seed's luck does not hide a few per cent, and a sender whose rig
    // drifts as it warms.
    void rulePins() {
        Scene crashes = stationScene(n_, 90, 10);
        // 80 ms once a second is 8 % of the time, and each crash lasts about 3.6 bits at 45.45
        // baud.
        crashes.channel.crashes = Crashes{1, 0.08, 20, {}};
        crashes.unclipped = true;
        add("rulepins", "crashes 1 a second, 80 ms, +20 dB, +10 dB", "", {crashes}).timedBits =
            true;
        std::vector<Scene> tunedIn;
        // The texts together come to about n_ characters: 2000 give 10 texts of 200. Station and
        // neighbour take a new seed for each, so every start is a different one.
        for (std::uint32_t k = 0; k < n_ / 200; ++k) {
            Scene scene = stationScene(200, 300 + k, 10);
            scene.neighbour = Neighbour{-180, 0, 400 + k};
            tunedIn.push_back(scene);
        }
        add("rulepins",
            std::to_string(tunedIn.size()) +
                " texts of 200 characters, each heard from its start, an RTTY neighbour at the "
                "same level -180 Hz, +10 dB",
            "", tunedIn)
            .timedBits = true;
        std::vector<Scene> poor;
        for (std::uint32_t k = 0; k < 36; ++k) {
            // These seeds, 200 to 235, do not overlap the 70 to 78 of the ccir section, so the
            // texts here are additional ones. Together they hold nine times n_ characters.
            Scene scene = stationScene(n_ / 4, 200 + k, 5);
            scene.channel.fading = true;
            scene.channel.delaySeconds = 0.002;
            scene.channel.dopplerHz = 1;
            poor.push_back(scene);
        }
        add("rulepins", "CCIR poor (2.0 ms, 1.0 Hz), 36 texts, +5 dB", "", poor).timedBits = true;
        // Texts of 500 characters (82 s), drifting up and down in turn: 25 and 82 Hz away by
        // the end.
        for (const double drift : {0.3, 1.0}) {
            std::vector<Scene> texts;
            // At least two texts, so that a short run still has one drifting each way: even k goes
            // up, odd k down. From 3000 characters a point the number grows by one for each
            // thousand.
            for (std::uint32_t k = 0; k < std::max<std::size_t>(2, n_ / 1000); ++k) {
                Scene scene = stationScene(500, 97 + k, 10);
                scene.channel.driftHzPerSecond = k % 2 ? -drift : drift;
                texts.push_back(scene);
            }
            add("rulepins",
                formatted("a sender drifting %.1f Hz a second, up or down, ", drift) +
                    std::to_string(texts.size()) + " texts of 500 characters, +10 dB",
                "", texts);
        }
    }

    // Characters in a point of ordinary length. The sections take multiples and fractions of it in
    // whole-number division.
    std::size_t n_;
    std::vector<Condition> rows_;
};

}  // namespace

// The names must match the strings given to add(), not the names of the methods: unshifting()
// files under "usos", and quiet() has no entry because its rows belong to "besides". They are
// listed in the order in which the rows are built.
const std::vector<std::string>& conditionSections() {
    static const std::vector<std::string> sections{
        "awgn", "stops",      "besides", "fading", "own",  "bad",   "crashes",
        "qsb",  "neighbours", "overs",   "usos",   "ccir", "files", "rulepins"};
    return sections;
}

std::vector<Condition> benchConditions(std::size_t characters) {
    return Table(characters).rows();
}

// Counts the errors among the first overStartCharacters of each over, where a newline in the sent
// text ends an over. For "AB", newline, "CD" the places are 0, 1, 2, 0, 1, and with a limit of 2
// or more, 4 characters count as sent.
ErrorCount overStartErrors(const std::string& sent, const std::string& printed) {
    std::vector<std::size_t> overIndex;  // of each character sent, its place in its over
    std::size_t at = 0;
    ErrorCount count;
    for (const char c : sent) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Skipping them gives a character
        // such as £ (C2 A3) one place instead of two; otherwise the places after it would be off
        // by one.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        overIndex.push_back(at);
        count.sent += at < overStartCharacters && c != '\n';
        at = c == '\n' ? 0 : at + 1;
    }
    for (const std::size_t p : errorPositions(sent, printed))
        count.errors += p < overIndex.size() && overIndex[p] < overStartCharacters;
    return count;
}

// Renders the scene, writes it to `path` and returns what is needed to judge the copy. Two
// versions of the sent text are kept because the right copy of Murray code depends on whether the
// receiver unshifts on space; ASCII has no case shifts, so there both are the same.
SceneRecording recordScene(const std::string& path, const Scene& scene) {
    SceneRecording r;
    r.path = path;
    r.audio = renderScene(scene);
    r.sent = r.audio.sent;
    r.sentUnshifting = scene.ascii ? r.sent : printedUnshiftingOnSpace(r.audio.codes);
    r.rate = scene.signal.rate;
    // NaN and infinity have no 16-bit integer form, and an unclipped scene may go beyond full
    // scale, so these are written as 32-bit samples and the rest as 16-bit.
    const bool floats = scene.unclipped || !scene.nanAt.empty() || !scene.infAt.empty();
    writeWavFrames(path, r.audio.audio, r.rate, r.audio.channels, floats ? 32 : 16);
    return r;
}

// The result refers to a member of `r` and is valid only as long as that recording exists, so do
// not call this with a temporary.
const std::string& perfectCopy(const SceneRecording& r, const tu::Settings& settings) {
    return settings.ltrsAfterSpace ? r.sentUnshifting : r.sent;
}

// The terminal reads the file at r.path, not the audio held in memory, so the file must still be
// there. The one-line scenario presses the mode's key at half a second, for example "0.5 key F3"
// for 110 baud, while a signal with the default lead of 1 s is still sending its opening mark.
std::string printedFrom(const SceneRecording& r, const LineMode& mode,
                        const tu::Settings& settings) {
    return runTerminal(settings, std::make_unique<tu::AudioFileReader>(r.path), nullptr,
                       std::string("0.5 key ") + mode.key + "\n")
        .printed;
}

}  // namespace channel
