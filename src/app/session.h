#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_reports.h"
#include "app/guardian_beat.h"
#include "app/sent_text.h"
#include "app/session_config.h"
#include "app/station_notes.h"
#include "app/tuning_control.h"
#include "app/tuning_feed.h"
#include "app/virtual_time_stop.h"
#include "host/host_clock.h"
#include "host/host_input.h"
#include "host/line_panel.h"
#include "host/macro_bank_render.h"
#include "host/panel_notice.h"
#include "host/screen_view.h"
#include "host/speaker_bell.h"
#include "host/terminal_session.h"
#include "host/transmit_hints.h"
#include "host/type_ahead_notice.h"
#include "host/typed_keys_notice.h"
#include "line/adif_log.h"
#include "line/event_log.h"
#include "line/ptt_control.h"
#include "line/scripted_tu.h"
#include "line/serial_device.h"
#include "line/serial_device_log.h"
#include "line/timestamped_transcript.h"
#include "line/transcript.h"
#include "pc/machine.h"
#include "tu/afsk_terminal_unit.h"
#include "tu/speaker_tone.h"

namespace app {

// How a session's run ended.
struct SessionEnd {
    // The program ended, the script (or the end of the recording) stopped it, it waited with
    // nothing left to come, or the machine faulted; a stop signal shows as `stopped`.
    pc::Machine::RunEnd run = pc::Machine::RunEnd::programEnded;
    int stopSignal = 0;         // the stop signal that ended the run, if one did
    bool outputFailed = false;  // a write to the log, the transcript or the audio failed
    std::string faultMessage;   // what the machine said when it faulted
};

// The exit status of a run that ended so: 0; 1 for a fault; 3 when an output could not be
// written in full; else 128 + N for stop signal N.
int exitStatus(const SessionEnd& end);

// The one place where a machine is put together: the PC of the configuration, its COM1 bound
// to the one line back end, the observers (log, transcript, the user's terminal, sound), the
// time source and the stop signals. However the run ends, the line is released (through the
// keying registry too), the software terminal unit's audio is finished, the final screen dump
// goes into the log and the transcript is finished.
class Session {
  public:
    // Opens every device the configuration names (the serial device, the software TU's sound
    // card or recordings, its PTT port or rig, the contact log): throws pc::UserError when one
    // cannot be used.
    explicit Session(SessionConfig config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the program once.
    SessionEnd run();

    pc::Machine& machine() { return machine_; }
    const tu::AfskTerminalUnit* terminalUnit() const { return terminalUnit_.get(); }
    const line::PttControl* ptt() const { return ptt_.get(); }

  private:
    void bind(ScriptedLine&) {}
    void bind(DeviceLine& line);
    void bind(SoftwareTuLine& line);
    void addSound();
    void dumpScreen();
    // The UTC of machine time `time`, for the contact log, {UTC} and the transcript.
    std::time_t utcOf(pc::Ticks time) const;
    // What waits to be sent, for the panel: empty when nothing does.
    std::string typeAheadNotice();
    void reportOutputFailures(bool inThePanel);
    // Unkeys the serial line's RTS and the software TU's PTT, whichever the run has.
    void releaseTransmitters(pc::Ticks now, const std::string& why);
    // An output (the log, the transcript, the user's terminal) stalled: a keyed transmitter
    // is released.
    void releaseAfterStall(const std::string& what);
    // What the user's terminal's relay saw since the last look: a stall, a redraw wanted.
    void followTerminal();

    SessionConfig config_;
    pc::Machine machine_;
    host::LinePanel panel_;
    host::TypedKeysNotice typedKeysNotice_;  // beside the panel
    std::optional<host::PanelNotice> placeholderCallNotice_;
    std::optional<host::PanelNotice> asciiGlyphsNotice_;
    std::optional<host::PanelNotice> terminalStalledNotice_;  // once the terminal reads again
    ReceivedExchange heard_;
    std::unique_ptr<line::AdifLog> adif_;
    std::optional<OperatorKeys> operatorKeys_;
    std::optional<line::EventLog> log_;
    std::optional<line::Transcript> transcript_;
    std::optional<line::TimestampedTranscript> timestampedTranscript_;

    // The serial device and those it reports to.
    std::optional<line::SerialDeviceLog> deviceLog_;
    std::optional<DeviceMessages> deviceMessages_;
    std::optional<DevicePanel> devicePanel_;
    std::unique_ptr<line::SerialDevice> device_;

    std::unique_ptr<tu::AfskTerminalUnit> terminalUnit_;
    // A station on the air: its PTT and what it says of it and of its sound devices.
    std::optional<StationNotes> stationNotes_;
    std::unique_ptr<line::PttControl> ptt_;
    std::shared_ptr<tu::LiveAudioReport> liveAudio_;
    // The tuning indicator's view of the receiver, in the interactive terminal.
    tu::InputMonitor* inputMonitor_ = nullptr;
    std::optional<TuningFeed> tuning_;
    // The operator's tuning of the receiver while it runs.
    std::optional<TuningControl> tuningControl_;
    // In the interactive terminal: that F5 has nothing to transmit on, or transmits at all.
    std::optional<host::TransmitHints> transmitHints_;

    host::SpeakerBell bell_;
    std::optional<tu::SpeakerTone> speakerTone_;

    std::optional<line::ScriptedTerminalUnit> script_;
    std::optional<SentText> sentText_;

    // For the run: the user's terminal, and the host's clock with the input it waits for.
    std::optional<host::TerminalSession> terminal_;
    std::optional<host::ScreenView> view_;
    std::optional<host::HostInput> input_;
    std::optional<host::HostClock> clock_;
    std::optional<VirtualTimeStop> virtualTimeStop_;
    std::optional<GuardianBeat> guardianBeat_;
    bool ran_ = false;
};

}  // namespace app
