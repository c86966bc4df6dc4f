#include "app/options.h"

#include <CLI/CLI.hpp>

#include "pc/user_error.h"

namespace app {

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    CLI::App cli{"A radio-teletype terminal on an emulated PC, COM1 bound to a terminal unit."};
    cli.set_version_flag("--version", "rtty 0.1.0");
    cli.add_flag("--headless", options.headless, "Run without a terminal, driven by --script");
    // The scenario's loader reports a missing or unreadable file in the same form as its other
    // errors, naming the file.
    cli.add_option("--script", options.script, "Scenario file: timed keys and line events");
    cli.add_option("--log", options.log,
                   "Write the run's log here (headless default: standard output)");
    cli.add_option("--transcript", options.transcript,
                   "Write the text shown in the receive window here ('-': standard output)");
    cli.add_flag("--trace-io", options.traceIo, "Log every port access of the program");
    cli.add_option("--columns", options.columns, "Width of the PC's display")
        ->check(CLI::IsMember({80, 40}));
    cli.add_flag(
        "--no-sound", [&](std::int64_t) { options.sound = false; }, "Keep the PC speaker silent");
    cli.add_flag(
        "--no-com1", [&](std::int64_t) { options.com1 = false; }, "A PC without a serial adapter");
    cli.add_option("--line", options.line,
                   "Bind COM1 to this serial device (e.g. /dev/ttyS0); the clock follows the host");
    cli.add_option("--lock-dir", options.lockDirectory,
                   "Directory of the serial devices' lock files (default /run/lock or /var/lock)");
    std::string tuKind;
    cli.add_option("--tu", tuKind, "The terminal unit on COM1: afsk, the software AFSK modem")
        ->check(CLI::IsMember({"afsk"}));
    cli.add_option("--audio-in", options.audioIn,
                   "A recording for the software TU to receive (WAV or any format libsndfile "
                   "reads, 8-48 kHz)");
    cli.add_option("--audio-out", options.audioOut,
                   "Write the software TU's transmitted audio here, as WAV");
    cli.add_option("--rate", options.audioRate, "Sample rate of --audio-out in Hz")
        ->check(CLI::Range(8000, 48000));
    cli.add_option("--mark", options.mark, "Mark tone in Hz, or 'auto' to find it")
        ->capture_default_str();
    cli.add_option("--shift", options.shiftHz, "Shift in Hz; space = mark + shift")
        ->capture_default_str();
    cli.add_flag("--reverse", options.reverse,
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
    options.softwareTu = !tuKind.empty() || !options.audioIn.empty() || !options.audioOut.empty();
    if (options.softwareTu && !options.line.empty()) {
        throw pc::UserError(
            "--line and the software TU (--tu, --audio-in, --audio-out) both want COM1's line; "
            "choose one");
    }
    if (options.headless && options.script.empty() && options.audioIn.empty())
        throw pc::UserError("--headless needs --script FILE or --audio-in FILE");
    if (!options.line.empty() && !options.com1)
        throw pc::UserError("--line needs COM1; it cannot go with --no-com1");
    return options;
}

}  // namespace app
