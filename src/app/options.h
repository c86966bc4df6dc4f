#pragma once
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    std::string script;
    std::string log;         // "-": standard output; empty: standard output headless, else no log
    std::string transcript;  // "-" for standard output
    bool traceIo = false;
    std::optional<int> columns;  // interactive runs choose from the terminal's width
    bool com1 = true;
    bool sound = true;
    std::string line;           // a serial device for COM1's line; empty: the scripted line
    std::string lockDirectory;  // where UUCP lock files go; empty: the system's

    // The software terminal unit.
    bool softwareTu = false;  // --tu afsk, or implied by --audio-in
    std::string audioIn;
    std::string audioOut;
    int audioRate = 8000;
    std::string mark = "2125";  // Hz, or "auto"
    double shiftHz = 170;
    bool shiftGiven = false;  // else --mark auto finds the shift too
    bool reverse = false;
    std::optional<int> mode;  // 45, 74 or 110: that key at the first menu

    // A station on a sound card.
    bool listAudio = false;          // list the sound devices and end
    std::string ptt = "none";        // how the software TU keys the transmitter
    double pttTimeoutSeconds = 600;  // the PTT watchdog
    bool usosSafe = true;            // a FIGS after a space before figures (software TU)
    bool diddle = false;             // the shift code sent while keyed and idle (software TU)
    std::string channel = "auto";    // of a stereo input: auto, left, right or mix (software TU)
    bool usos = true;  // an LTRS handed on after each space received in figures (software TU)
    std::string transcriptFormat = "plain";  // or "timestamped"
    bool append = false;                     // the transcript added to, not replaced
    std::string macros;                      // a file of macros; empty: none
    std::string adif;                        // the ADIF log of contacts; empty: none
    std::string rst = "599";                 // the report that {RST} sends
    std::optional<double> frequencyMhz;      // --freq: the station's frequency for the log
    std::string rig;       // --rig MODEL:DEVICE[:BAUD]: a rig read for its frequency; empty: none
    std::string send;      // a text to transmit, then end ("-": standard input); empty: none
    std::string settings;  // the settings file read; empty: none
    // The options the settings file set (the command line did not override), each with where:
    // "--mark" at "/home/me/.config/rtty/config:3", for messages about their values.
    struct SettingPlace {
        std::string option;
        std::string place;
    };
    std::vector<SettingPlace> fromSettings;
    std::optional<std::string> call;  // the call F6 identifies with; none: the placeholder
};

// The machine's command line. Gives the options, or nothing once it has printed the help or
// the version that was asked for; throws pc::UserError with CLI11's one-line message, or the
// reason two options cannot go together.
std::optional<Options> parseOptions(int argc, char** argv);

}  // namespace app
