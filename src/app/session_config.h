#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/operator_keys.h"
#include "app/ptt_options.h"
#include "app/run_outputs.h"
#include "control/program.h"
#include "line/ptt_key.h"
#include "line/scenario.h"
#include "tu/live_audio_status.h"
#include "tu/sample_source.h"
#include "tu/tu_settings.h"
#include "tu/wav_writer.h"

namespace app {

// The PC itself.
struct MachineSettings {
    int columns = 80;
    bool com1 = true;
    bool traceIo = false;  // every port access of the program in the log
};

// What COM1's line is bound to: exactly one of the following.

// The scenario's line events (rx, dsr, cts, dcd) play the terminal unit.
struct ScriptedLine {};

// A Linux serial device, locked in `lockDirectory`.
struct DeviceLine {
    std::string path;
    std::string lockDirectory;
};

// A recording: read (WAV, FLAC, ...), or written as 16-bit WAV.
struct AudioFile {
    std::string path;
};

// An ALSA device ("default", "plughw:1,0").
struct SoundCard {
    std::string device;
};

// Where the software TU's audio comes from and goes to: a file or a sound card, opened as the
// session binds the line, or a source or sink the caller built (a test's, a tool's); a null one
// is no audio that way.
using AudioInput = std::variant<std::unique_ptr<tu::SampleSource>, AudioFile, SoundCard>;
using AudioOutput = std::variant<std::unique_ptr<tu::SampleSink>, AudioFile, SoundCard>;

// The software terminal unit: the recording it receives and what it sends, either one missing.
struct SoftwareTuLine {
    tu::Settings settings;
    AudioInput input;
    AudioOutput output;
    bool endAfterRecording = false;  // the run stops two seconds after the recording
};

using LineBinding = std::variant<ScriptedLine, DeviceLine, SoftwareTuLine>;

// The software terminal unit on the air: what keys the transmitter (as --ptt names it, its
// serial port locked in `lockDirectory`, or a key the caller built), its watchdog, how long
// after RTS goes off the audio sent before is still being heard (a sound card's output adds its
// own delay), and what the sound devices report (made when a sound card is named; null when
// input and output are files).
struct StationConfig {
    PttDevice ptt;
    std::string lockDirectory;
    pc::Ticks pttTimeout = 600 * pc::ticksPerSecond;
    pc::Ticks pttReleaseDelay = 0;
    std::shared_ptr<tu::LiveAudioReport> liveAudio;
};

// A stream the session writes to. An owned one is closed with the session; a borrowed one
// (standard output, a test's memory stream) is left open.
using OutputFile = std::shared_ptr<std::FILE>;
OutputFile ownedFile(std::FILE* file);
OutputFile borrowedFile(std::FILE* file);

enum class TimeBase {
    virtualTime,  // as fast as the machine goes, the same run on every machine
    hostClock,    // the host's monotonic clock, as a device or the user's terminal needs
};

// Everything a session is made of: one way of running the program.
struct SessionConfig {
    MachineSettings machine;
    LineBinding line;
    StationConfig station;  // with the software terminal unit
    // Keys, dumps and the end; with the scripted line, the line's events as well.
    line::Scenario scenario;
    OutputFile log;         // none: no log
    OutputFile transcript;  // none: no transcript
    // The files of the log, the transcript and the audio, opened as the run starts and watched
    // for failed writes; none: the streams above are the caller's own.
    std::shared_ptr<RunOutputs> outputs;
    // The machine's screen and the line panel in the user's terminal; once it is given back, the
    // last screen is printed on it.
    bool interactive = false;
    // Where the PC speaker sounds: a sound card (in an interactive run, the terminal's bell when
    // it cannot be opened or carries the transmitter's audio), a recording, or a sink the caller
    // built; null: nowhere.
    AudioOutput speaker;
    TimeBase time = TimeBase::virtualTime;
    bool watchStopSignals = false;      // SIGTERM, SIGHUP, SIGINT, SIGQUIT end the run
    std::uint8_t startKeyScanCode = 0;  // a key pressed before the program starts; 0: none
    // A text transmitted from the start, after which the program ends (--send); none: none.
    std::optional<std::vector<pc::Key>> send;
    control::ProgramData program;  // the program's data, the call patched in (--call)
    // The transcript as the window's text (plain), or as lines with their UTC time and kind,
    // whose times count from `startUtc` at machine time 0.
    enum class TranscriptFormat { plain, timestamped };
    TranscriptFormat transcriptFormat = TranscriptFormat::plain;
    std::time_t startUtc = 0;
    // The operator's station, macros and contact log's file, opened as the session starts
    // (each may be missing).
    Station operatorStation;
    // Where the station's frequency comes from when the caller gives no `frequencyHz` of its
    // own: a rig read through Hamlib, opened as the session starts, else the frequency given.
    struct Frequency {
        std::optional<PttChoice> rig;  // the rig as a CAT PTT names it (model, device, baud)
        std::string rigOption;         // what asked for it, for messages ("--rig 2:host:4532")
        bool rigMayFail = false;  // the PTT's own rigctld: unreadable, the frequency is unknown
        std::optional<std::int64_t> givenHz;
    } frequency;
    std::optional<host::MacroBank> macros;
    std::string adif;
};

}  // namespace app
