#include "app/options.h"

#include <CLI/CLI.hpp>

#include "pc/user_error.h"

namespace app {

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    // A string option given as "" is a mistake (an unset shell variable, most often).
    const CLI::Validator notEmpty(
        [](const std::string& value) { return value.empty() ? "must not be empty" : ""; },
        "NOT EMPTY");
    CLI::App cli{"A radio-teletype terminal on an emulated PC, COM1 bound to a terminal unit."};
    cli.set_version_flag("--version", "rtty 0.1.0");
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
    cli.add_flag("--trace-io", options.traceIo, "Log every port access of the program");
    cli.add_option("--columns", options.columns, "Width of the PC's display")
        ->check(CLI::IsMember({80, 40}));
    cli.add_flag(
        "--no-sound", [&](std::int64_t) { options.sound = false; }, "Keep the PC speaker silent");
    cli.add_flag(
        "--no-com1", [&](std::int64_t) { options.com1 = false; }, "A PC without a serial adapter");
    cli.add_option("--line", options.line,
                   "Bind COM1 to this serial device (e.g. /dev/ttyS0); the clock follows the host")
        ->check(notEmpty);
    cli.add_option("--lock-dir", options.lockDirectory,
                   "Directory of the serial devices' lock files (default /run/lock or /var/lock)")
        ->check(notEmpty);
    std::string tuKind;
    cli.add_option("--tu", tuKind, "The terminal unit on COM1: afsk, the software AFSK modem")
        ->check(CLI::IsMember({"afsk"}));
    cli.add_option("--audio-in", options.audioIn,
                   "What the software TU receives: a sound device (an ALSA name such as "
                   "'default' or 'plughw:1,0'), or a recording (WAV or any format libsndfile "
                   "reads, 8-48 kHz)")
        ->check(notEmpty);
    cli.add_option("--audio-out", options.audioOut,
                   "Where the software TU's transmitted audio goes: a sound device, or a WAV file "
                   "(RF64 from 4 GiB)")
        ->check(notEmpty);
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
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    CLI::Option* rate =
        cli.add_option("--rate", options.audioRate, "Sample rate of --audio-out in Hz")
            ->check(CLI::Range(8000, 48000));
    CLI::Option* mark =
        cli.add_option("--mark", options.mark, "Mark tone in Hz, or 'auto' to find it")
            ->capture_default_str();
    CLI::Option* shift =
        cli.add_option("--shift", options.shiftHz, "Shift in Hz; space = mark + shift")
            ->capture_default_str();
    CLI::Option* reverse = cli.add_flag(
        "--reverse", options.reverse,
        "Swap mark and space within the pair: mark at --mark + shift, space at --mark");
    cli.add_option("--mode", options.mode, "Press the menu key of this mode at start: 45, 74, 110")
        ->check(CLI::IsMember({45, 74, 110}));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {
        cli.exit(e);  // the help or the version, on standard output
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw pc::UserError(e.what());
    }
    if (options.listAudio) return options;
    if (!audio.empty()) {
        if (!options.audioIn.empty() || !options.audioOut.empty())
            throw pc::UserError(
                "--audio names the device for both ways; it cannot go with "
                "--audio-in or --audio-out");
        options.audioIn = options.audioOut = audio;
    }
    options.softwareTu = !tuKind.empty() || !options.audioIn.empty() || !options.audioOut.empty();
    if (options.softwareTu && !options.line.empty()) {
        throw pc::UserError(
            "--line and the software TU (--tu, --audio-in, --audio-out) both want COM1's line; "
            "choose one");
    }
    if (options.headless && options.script.empty() && options.audioIn.empty())
        throw pc::UserError("--headless needs --script FILE or --audio-in FILE");
    if (options.ptt != "none" && !options.softwareTu)
        throw pc::UserError(
            "--ptt keys the software TU's transmitter: it needs --tu afsk or "
            "--audio-out (with --line, the device's RTS is the PTT)");
    if (!options.line.empty() && !options.com1)
        throw pc::UserError("--line needs COM1; it cannot go with --no-com1");
    if (options.softwareTu && !options.com1) {
        throw pc::UserError(
            "the software TU (--tu, --audio-in, --audio-out) needs COM1; it cannot go with "
            "--no-com1");
    }
    // The TU's tones and rate would be silently ignored without it.
    for (const CLI::Option* tuOption : {mark, shift, reverse, rate}) {
        if (tuOption->count() > 0 && !options.softwareTu) {
            throw pc::UserError(tuOption->get_name() +
                                " sets the software TU; give --tu afsk, --audio-in or --audio-out");
        }
    }
    if (options.log == "-" && options.transcript == "-")
        throw pc::UserError("--log - and --transcript - cannot both have standard output");
    // Nothing presses a menu key: the program would wait at its menu and receive nothing.
    if (options.headless && !options.audioIn.empty() && !options.mode && options.script.empty()) {
        throw pc::UserError(
            "no mode chosen: the program waits at its menu; give --mode 45, 74 or 110 (or a "
            "--script that presses F1, F2 or F3)");
    }
    return options;
}

}  // namespace app
