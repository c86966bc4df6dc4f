/*
 * Builds the run's Options from the command line and the settings file, the command line winning.
 * CLI11 writes through references into `options` and a few locals during the parse, after which
 * the fields derived from several options are worked out and combinations that cannot work are
 * refused with pc::UserError. The order matters in that second half, because later checks read
 * fields that earlier steps have filled in. Help and version requests end with no options at all.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/option_errors.h"
#include "app/settings_file.h"
#include "pc/user_error.h"

namespace app {

namespace {

// CLI11 reads the settings from the text already read and checked, not from the file again.
class CheckedSettings : public CLI::ConfigBase {
  public:
    explicit CheckedSettings(std::string text) : text_(std::move(text)) {}
    // The stream CLI11 passes is ignored in favour of text_. A new istringstream is made at each
    // call, so the text is read from its start even if CLI11 asks more than once.
    std::vector<CLI::ConfigItem> from_config(std::istream&) const override {
        std::istringstream in(text_);
        return CLI::ConfigBase::from_config(in);
    }

  private:
    std::string text_;
};

// A time for the PTT watchdog: a number of seconds that the machine's clock can count.
std::string pttTimeoutProblem(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves *end at 'x' and is
    // refused. The isfinite test is needed for "nan", which would pass both range comparisons, as
    // each is false for it. Both ends count as valid: "1" and "86400" are accepted.
    if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 1 || seconds > 86400)
        return text + " is not a time from 1 to 86400 seconds";
    // For a CLI11 validator an empty string means the value is accepted; other text is the reason
    // for refusing it.
    return "";
}

// A report as RTTY sends it: readability 1-5, strength 1-9, tone 1-9 ("599").
std::string rstProblem(const std::string& text) {
    // This indexes without a bounds check, so the size test must stay first in the condition
    // below. "599" passes, while "699" fails at its first digit because '6' is above '5'.
    const auto within = [&](std::size_t i, char last) { return text[i] >= '1' && text[i] <= last; };
    if (text.size() != 3 || !within(0, '5') || !within(1, '9') || !within(2, '9'))
        return text + " is not an RST report (readability 1-5, strength 1-9, tone 1-9: 599)";
    return "";
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    // The file is looked up before the parser exists, because both the formatter's text and the
    // default of --config come from it.
    const SettingsFile settings = findSettingsFile(argc, argv);
    options.settings = settings.path;
    // A string option given as "" is a mistake (an unset shell variable, most often).
    const CLI::Validator notEmpty(
        [](const std::string& value) { return value.empty() ? "must not be empty" : ""; },
        "NOT EMPTY");
    CLI::App cli{"A radio-teletype terminal on an emulated PC, COM1 bound to a terminal unit."};
    cli.set_version_flag("--version", "rtty " RTTY_VERSION);
    // Options are bound by reference: nothing is stored until cli.parse runs, and the variables
    // bound here, locals included, must live until then.
    cli.add_flag("--headless", options.headless, "Run without a terminal, driven by --script");
    // The scenario's loader reports a missing or unreadable file in the same form as its other
    // errors, naming the file.
    cli.add_option("--script", options.script, "Scenario file: timed keys and line events")
        ->check(notEmpty);
    cli.add_option("--log", options.log,
                   "Write the run's log here ('-' or headless default: standard output)")
        ->check(notEmpty);
    cli.add_option("--transcript", options.transcript,
                   "Write the text shown in the receive window here ('-': standard output)")
        ->check(notEmpty);
    cli.add_option("--transcript-format", options.transcriptFormat,
                   "plain: the window's text as it appeared; timestamped: each line with its "
                   "UTC time and rx (received), tx (typed) or -- (the program's messages)")
        ->check(CLI::IsMember({"plain", "timestamped"}))
        ->capture_default_str();
    cli.add_flag("--append", options.append,
                 "Add to the --transcript FILE instead of replacing it");
    cli.add_flag("--trace-io", options.traceIo, "Log every port access of the program");
    // The field is an optional, so leaving --columns out stays distinct from choosing either
    // width.
    cli.add_option("--columns", options.columns, "Width of the PC's display")
        ->check(CLI::IsMember({80, 40}));
    // Flags with a value of their own ("--no-sound=false", "no-sound = true") are read as bools.
    bool noSound = false, noCom1 = false, noUsosSafe = false;
    cli.add_flag("--no-sound", noSound, "Keep the PC speaker silent");
    cli.add_flag("--no-com1", noCom1, "A PC without a serial adapter");
    cli.add_option("--line", options.line,
                   "Bind COM1 to this serial device (e.g. /dev/ttyS0); the clock follows the host")
        ->check(notEmpty);
    cli.add_option("--lock-dir", options.lockDirectory,
                   "Directory of the serial devices' lock files (default /run/lock or /var/lock)")
        ->check(notEmpty);
    // Only whether this is empty matters later, since the check admits a single value.
    std::string tuKind;
    cli.add_option("--tu", tuKind, "The terminal unit on COM1: afsk, the software AFSK modem")
        ->check(CLI::IsMember({"afsk"}));
    cli.add_option("--audio-in", options.audioIn,
                   "What the software TU receives: a sound device (an ALSA name such as "
                   "'default' or 'plughw:1,0'), or a recording (WAV or any format libsndfile "
                   "reads, 8-192 kHz; '-': standard input)")
        ->check(notEmpty);
    cli.add_option("--audio-out", options.audioOut,
                   "Where the software TU's transmitted audio goes: a sound device, or a WAV file "
                   "(RF64 from 4 GiB)")
        ->check(notEmpty);
    // Kept in a local because it stands for two fields; it is copied to both once the parse has
    // shown that neither was given by itself.
    std::string audio;
    cli.add_option("--audio", audio, "The sound device for both --audio-in and --audio-out")
        ->check(notEmpty);
    cli.add_flag("--list-audio", options.listAudio, "List the sound devices, with their names");
    cli.add_option("--ptt", options.ptt,
                   "How the software TU keys the transmitter: none, vox, rts:DEVICE, "
                   "dtr:DEVICE, cat:MODEL:DEVICE[:BAUD] (Hamlib; cat:2:HOST:PORT for rigctld)")
        ->check(notEmpty)
        ->capture_default_str();
    cli.add_option("--ptt-timeout", options.pttTimeoutSeconds,
                   "Release the PTT after it has been keyed this many seconds")
        ->check(CLI::Validator(pttTimeoutProblem, "1-86400"))
        ->capture_default_str();
    // The pointer is kept for count() after the parse. The value alone cannot tell whether the
    // option was given: --rate 8000 leaves the same number as the default. The same goes for the
    // other options kept in this way below.
    CLI::Option* rate =
        cli.add_option("--rate", options.audioRate, "Sample rate of --audio-out in Hz")
            ->check(CLI::Range(8000, 48000));
    // The mark stays text because it may be "auto", and the parse accepts whatever text is given.
    // fromSettings is what lets a later message about the value name its settings line.
    CLI::Option* mark =
        cli.add_option("--mark", options.mark, "Mark tone in Hz, or 'auto' to find it")
            ->capture_default_str();
    CLI::Option* shift =
        cli.add_option("--shift", options.shiftHz,
                       "Shift in Hz; space = mark + shift (with --mark auto and no --shift: "
                       "found among 170, 425 and 850)")
            ->capture_default_str();
    CLI::Option* reverse = cli.add_flag(
        "--reverse", options.reverse,
        "Swap mark and space within the pair: mark at --mark + shift, space at --mark");
    CLI::Option* channel =
        cli.add_option("--channel", options.channel,
                       "Which channel of a stereo --audio-in the software TU hears: auto (the one "
                       "that carries the signal, or both mixed where both do), left, right or mix")
            ->check(CLI::IsMember({"auto", "left", "right", "mix"}))
            ->capture_default_str();
    // Without --mode the optional stays empty, and the checks on --send and on headless runs with
    // audio input depend on that.
    cli.add_option("--mode", options.mode, "Press the menu key of this mode at start: 45, 74, 110")
        ->check(CLI::IsMember({45, 74, 110}));
    CLI::Option* noUsosSafeOption = cli.add_flag(
        "--no-usos-safe", noUsosSafe,
        "Software TU: send figures as the program does, without the FIGS after a space that "
        "keeps them readable to receivers that unshift on space");
    CLI::Option* diddle = cli.add_flag(
        "--diddle", options.diddle,
        "Software TU: while keyed and idle for more than a character, send the current "
        "shift code so that receivers keep their sync");
    // The '!' makes --no-usos a negated name of the same flag, so both names write the one bool
    // and the initial true holds when neither is given.
    CLI::Option* usos = cli.add_flag(
        "--usos,!--no-usos", options.usos,
        "Software TU: unshift on space when receiving, for senders that count on it (the "
        "default); --no-usos keeps figures case across a space");
    cli.add_option("--call", options.call,
                   "Your call sign, which F6 sends in Morse as \"DE CALL\" (at most 12 "
                   "characters: letters, digits, . , - ? /, as in DL/K1ABC/P)");
    cli.add_option("--macros", options.macros,
                   "Macros FILE: texts on Shift, Ctrl and Alt with F1-F10, lines of KEY [LABEL] = "
                   "TEXT with {MYCALL} {CALL} {NR} {RST} {UTC} {LOG} {CR} {F1}-{F10}")
        ->type_name("FILE")
        ->check(notEmpty);
    cli.add_option("--adif", options.adif,
                   "Add each contact logged (Ctrl+] L, or {LOG} in a macro) to this ADIF FILE")
        ->type_name("FILE")
        ->check(notEmpty);
    cli.add_option("--rst", options.rst, "The report that {RST} sends")
        ->check(CLI::Validator(rstProblem, "RST"))
        ->capture_default_str();
    cli.add_option("--send", options.send,
                   "Transmit the text of FILE ('-': standard input) and end: F5, the text, F10 "
                   "back to receiving and to the menu, F10 to end (with --mode)")
        ->type_name("FILE")
        ->check(notEmpty);
    cli.add_option("--rig", options.rig,
                   "Read the frequency for the log and the panel from this rig through Hamlib: "
                   "MODEL:DEVICE[:BAUD] (2:HOST:PORT for rigctld); a --ptt cat:2:HOST:PORT is "
                   "read without it")
        ->type_name("MODEL:DEVICE")
        ->check(notEmpty);
    cli.add_option("--freq", options.frequencyMhz,
                   "The frequency the station is on, in MHz (14.085), for the log's BAND and FREQ "
                   "and the panel, where no rig tells it")
        ->type_name("MHZ")
        ->check(notEmpty);
    // A station is set up once in the configuration file; the command line overrides it.
    cli.config_formatter(std::make_shared<CheckedSettings>(settings.text));
    // Where no settings file was found, the path is empty and the default path is named instead.
    // The path matters for finding the file; its contents come from CheckedSettings.
    cli.set_config("--config", settings.path.empty() ? defaultSettingsPath() : settings.path,
                   "Settings file: lines of OPTION = VALUE, each a long option without its "
                   "dashes (call = \"W1AW\", usos = false); read if it exists")
        ->type_name("FILE");
    // A setting that no option matches makes the parse throw a ConfigError, which
    // parseErrorMessage turns into a message with the file and line. A laxer mode would let a
    // misspelt setting pass unnoticed.
    cli.allow_config_extras(CLI::config_extras_mode::error);
    // Arguments that are files or directories say so in the help.
    for (const auto& [name, kind] :
         {std::pair{"--script", "FILE"}, std::pair{"--log", "FILE"},
          std::pair{"--transcript", "FILE"}, std::pair{"--audio-in", "FILE"},
          std::pair{"--audio-out", "FILE"}, std::pair{"--line", "DEVICE"},
          std::pair{"--lock-dir", "DIR"}, std::pair{"--call", "CALLSIGN"}}) {
        // A name in the list that no option has is passed over in silence, so renaming an option
        // above means changing it here too.
        if (CLI::Option* option = cli.get_option_no_throw(name)) option->type_name(kind);
    }
    cli.footer(
        "Keys: at the menu F1 45 baud, F2 74 baud, F3 ASCII 110 baud, F10 ends; in the terminal "
        "F5 transmits, F6 sends the Morse ID, F10 returns to receiving, and F10 again to the "
        "menu, where F10 ends rtty (so F10 three times from transmitting). Ctrl+C is a key for "
        "the PC, not a way out.\n"
        "Where the terminal does not send F1-F10, or keeps some: Ctrl+] then 1-9 or 0 is F1-F10 "
        "(Ctrl+] twice types Ctrl+]). Ctrl+] L logs the contact (twice for a dupe), Ctrl+] C "
        "enters the other station's call; with the software TU, Ctrl+] R reverses, A finds the "
        "signal, + and - move the tones 10 Hz, S steps the shift (170, 425, 850), W shows the "
        "whole band in the strip.\n"
        "The software TU is chosen by --tu afsk and implied by --audio-in, --audio-out and "
        "--audio; --mark, --shift, --reverse, --channel, --rate, --no-usos, --no-usos-safe, "
        "--diddle, --ptt "
        "and "
        "--ptt-timeout act on it only.\n"
        "The panel below the PC's screen (26 rows or more; at 24 and 25 rows on the blank row "
        "above the function-key line) shows the mode and frame, the lights DTR, PTT (RTS), "
        "BRK, DSR, RX and TX, the TU's levels and tones, the call and the notices; the macro "
        "bank below it.\n"
        "Scenario files, the settings file and the macro file: see rtty(1).");
    // Looks at the raw arguments, because CLI11's count() also goes up for values from the
    // settings file. "--mark" and "--mark=auto" both match "--mark", but "--mark-x" does not, as
    // the name must be the whole argument or be followed by '='. The search starts at 1 to pass
    // over the program's name.
    const auto onCommandLine = [&](const std::string& name) {
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument = argv[i];
            if (argument == name || argument.starts_with(name + "=")) return true;
        }
        return false;
    };
    // The order of the handlers matters: CLI::Success derives from CLI::ParseError, which in turn
    // derives from std::exception. With ParseError first, a request for help would be reported as
    // a mistake.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {
        cli.exit(e);  // the help or the version, on standard output
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw pc::UserError(parseErrorMessage(cli, e, settings, onCommandLine));
    } catch (const std::exception& e) {
        // A value CLI11 could not take, whatever it threw.
        throw pc::UserError(std::string("bad option value (") + e.what() + ")");
    }
    // This has to follow the registration of the options, since settingPlaces keeps only names the
    // parser knows.
    options.fromSettings = settingPlaces(cli, settings, onCommandLine);
    // These flags say "no" while the fields say "yes", so they are turned round here; with none of
    // them given, all three fields are true.
    options.sound = !noSound;
    options.com1 = !noCom1;
    options.usosSafe = !noUsosSafe;
    // Listing the devices needs no consistent set of options, so it leaves before the checks.
    // softwareTu and shiftGiven then keep their defaults, whatever else was given.
    if (options.listAudio) return options;
    if (!audio.empty()) {
        if (!options.audioIn.empty() || !options.audioOut.empty())
            throw pc::UserError(
                "--audio names the device for both ways; it cannot go with "
                "--audio-in or --audio-out");
        // This must come before softwareTu is worked out, so that --audio alone implies the
        // software TU. It must also follow the test above, which could no longer tell --audio from
        // the two separate options.
        options.audioIn = options.audioOut = audio;
    }
    // Any one of the three is enough: --audio-out alone, for instance, turns the software TU on
    // without --tu. The checks below read this field rather than the options behind it.
    options.softwareTu = !tuKind.empty() || !options.audioIn.empty() || !options.audioOut.empty();
    if (options.softwareTu && !options.line.empty()) {
        throw pc::UserError(
            "--line and the software TU (--tu, --audio-in, --audio-out) both want COM1's line; "
            "choose one");
    }
    if (options.headless && options.script.empty() && options.audioIn.empty() &&
        options.send.empty())
        throw pc::UserError("--headless needs --script FILE, --audio-in FILE or --send FILE");
    // Since a mode is demanded here, a run with --send never reaches the check for a missing mode
    // at the end.
    if (!options.send.empty() && !options.mode)
        throw pc::UserError("--send needs --mode 45, 74 or 110: the mode to transmit in");
    // Standard input can feed only one reader; the two would take each other's bytes.
    if (options.send == "-" && options.audioIn == "-")
        throw pc::UserError("--send - and --audio-in - cannot both read standard input");
    // A setting of the software TU given without it is a mistake on the command line; in the
    // settings file it is the station's setting, for the runs that use the TU.
    if (options.ptt != "none" && !options.softwareTu && onCommandLine("--ptt"))
        throw pc::UserError(
            "--ptt keys the software TU's transmitter: it needs --tu afsk or "
            "--audio-out (with --line, the device's RTS is the PTT)");
    if (!options.line.empty() && !options.com1)
        throw pc::UserError("--line needs COM1; it cannot go with --no-com1");
    // Tests the derived field, so --no-com1 is refused with --audio too, which by now has filled
    // in both audio fields.
    if (options.softwareTu && !options.com1) {
        throw pc::UserError(
            "the software TU (--tu, --audio-in, --audio-out) needs COM1; it cannot go with "
            "--no-com1");
    }
    // "--shift 170" leaves shiftHz at its default value, so only the count shows that the user
    // fixed the shift. A shift from the settings file counts as given too.
    options.shiftGiven = shift->count() > 0;
    // The TU's tones and rate would be silently ignored without it.
    for (const CLI::Option* tuOption :
         {mark, shift, reverse, channel, rate, usos, diddle, noUsosSafeOption}) {
        // All three conditions are needed. "mark = 2125" in the settings file raises the count to
        // 1 but is not among the arguments, so a run without the software TU goes ahead; "--mark
        // 2125" typed for the same run is refused.
        if (tuOption->count() > 0 && !options.softwareTu && onCommandLine(tuOption->get_name())) {
            throw pc::UserError(tuOption->get_name() +
                                " sets the software TU; give --tu afsk, --audio-in or --audio-out");
        }
    }
    // Only an explicit --log - clashes. A headless run with no --log and --transcript - is
    // accepted, because addOutputs then opens no log.
    if (options.log == "-" && options.transcript == "-")
        throw pc::UserError("--log - and --transcript - cannot both have standard output");
    // Nothing presses a menu key: the program would wait at its menu and receive nothing.
    if (options.headless && !options.audioIn.empty() && !options.mode && options.script.empty()) {
        // A script is trusted to press the key, so its presence is enough to pass; whether it
        // really does so is not looked at here.
        throw pc::UserError(
            "no mode chosen: the program waits at its menu; give --mode 45, 74 or 110 (or a "
            "--script that presses F1, F2 or F3)");
    }
    return options;
}

}  // namespace app
