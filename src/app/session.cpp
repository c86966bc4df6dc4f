#include "app/session.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/last_screen.h"
#include "app/rig_options.h"
#include "app/tu_audio.h"
#include "control/program.h"
#include "host/contact_items.h"
#include "host/terminal_capabilities.h"
#include "host/tick_conversion.h"
#include "line/adif_reader.h"
#include "line/amateur_band.h"
#include "pc/user_error.h"
#include "safety/guardian.h"
#include "safety/keying_registry.h"

namespace app {

namespace {

std::string_view current(const std::optional<host::PanelNotice>& notice) {
    return notice ? notice->current() : std::string_view();
}

}  // namespace

int exitStatus(const SessionEnd& end) {
    if (end.run == pc::Machine::RunEnd::fault) return 1;
    if (end.outputFailed) return 3;
    return end.stopSignal != 0 ? 128 + end.stopSignal : 0;
}

Session::Session(SessionConfig config)
    : config_(std::move(config)), machine_({config_.machine.columns, config_.machine.com1}) {
    // The log sees the line before its back end does, so that what the program asks for is
    // logged before what the back end makes of it.
    if (config_.interactive) machine_.attachLine(&panel_);
    if (config_.interactive) machine_.addObserver(&typedKeysNotice_);
    // An identification with the placeholder call is not legal on the air: the panel says so
    // the first time the transmitter is keyed.
    if (config_.interactive && config_.program.cwIdMessage == control::ProgramData().cwIdMessage)
        machine_.attachLine(&placeholderCallNotice_.emplace("F6 sends URCALL: set --call"));
    if (config_.log) {
        log_.emplace(config_.log.get(), config_.machine.traceIo);
        machine_.addObserver(&*log_);
        machine_.attachLine(&*log_);
    }
    if (config_.transcript &&
        config_.transcriptFormat == SessionConfig::TranscriptFormat::timestamped) {
        auto& transcript = timestampedTranscript_.emplace(
            config_.transcript.get(), [this](pc::Ticks time) { return utcOf(time); });
        machine_.addObserver(&transcript);
        machine_.attachLine(&transcript);
        machine_.addEventSource(&transcript);
    } else if (config_.transcript) {
        machine_.addObserver(&transcript_.emplace(config_.transcript.get()));
    }
    // The rig the station's frequency is read from, first: one that cannot be reached refuses
    // the run before anything else is opened.
    if (!config_.operatorStation.frequencyHz)
        config_.operatorStation.frequencyHz = openFrequency(config_.frequency);
    // The contact log's records are read for the dupe check before the line is bound, which
    // can touch a recording: a log that cannot be read leaves it as it was.
    const std::vector<line::AdifRecord> loggedBefore =
        config_.adif.empty() ? std::vector<line::AdifRecord>{} : line::readAdifFile(config_.adif);
    std::visit([this](auto& line) { bind(line); }, config_.line);
    // The contact log is opened as the run starts, with the other outputs, and a failed write
    // is told like theirs.
    if (!config_.adif.empty()) {
        adif_ = std::make_unique<line::AdifLog>(
            config_.adif, [outputs = config_.outputs, path = config_.adif](const std::string& why) {
                if (outputs) outputs->failed("ADIF log", path, why);
            });
    }
    if (config_.startKeyScanCode) machine_.keyboard().press({0, config_.startKeyScanCode});
    if (config_.send) machine_.addEventSource(&sentText_.emplace(std::move(*config_.send)));
    addSound();
    script_.emplace(std::move(config_.scenario), [this](pc::Machine&) { dumpScreen(); });
    // The operator's keys, from the scenario or the user's terminal, pass the prefix, the
    // macros and rtty's commands on their way to the PC.
    machine_.addObserver(&heard_);
    machine_.attachLine(&heard_);
    // The contacts the log held before the run, for the dupe check.
    WorkedCalls worked;
    worked.addRecords(loggedBefore);
    operatorKeys_.emplace(
        config_.operatorStation, std::move(config_.macros), adif_.get(), &heard_,
        [this](pc::Ticks time) { return utcOf(time); }, std::move(worked));
    machine_.attachLine(&*operatorKeys_);
    if (terminalUnit_)
        operatorKeys_->setTuning(
            &tuningControl_.emplace(*terminalUnit_, tuning_ ? &*tuning_ : nullptr));
    if (config_.interactive) {
        // Whether F5 keys something that sends: a serial device, or the software TU's audio.
        auto& hints = transmitHints_.emplace(device_ != nullptr ||
                                             (terminalUnit_ && terminalUnit_->hasTransmitter()));
        machine_.attachLine(&hints);
        operatorKeys_->setTypedListener(
            [&hints](pc::Machine& machine, std::span<const pc::Key> keys) {
                hints.keysTyped(machine, keys);
            });
    }
    script_->setKeyHandler([this](pc::Machine& machine, std::span<const pc::Key> keys) {
        operatorKeys_->keysTyped(machine, keys);
    });
}

void Session::bind(DeviceLine& line) {
    std::vector<line::DeviceReport*> reports;
    if (config_.log) reports.push_back(&deviceLog_.emplace(config_.log.get()));
    if (config_.interactive) {
        reports.push_back(&devicePanel_.emplace(panel_));
    } else {
        reports.push_back(&deviceMessages_.emplace(stderr));
    }
    device_ = std::make_unique<line::SerialDevice>(line.path, line.lockDirectory, reports);
    device_->attachTo(machine_);
    // PTT lit by RTS as the device has it, which a release from outside takes down.
    panel_.showPttFrom([this] { return device_->rtsOn(); });
}

void Session::bind(SoftwareTuLine& line) {
    StationConfig& station = config_.station;
    if (!station.liveAudio && usesSoundCard(line))
        station.liveAudio = std::make_shared<tu::LiveAudioReport>();
    // The input first; then the PTT port, which can be refused (in use, no modem lines), before
    // the output, the last thing that can be refused, touches a recording.
    std::unique_ptr<tu::SampleSource> input = openAudioInput(line, station.liveAudio);
    std::unique_ptr<line::PttKey> key = openPtt(station.ptt, station.lockDirectory);
    std::unique_ptr<tu::SampleSink> output = openAudioOutput(line, station, config_.outputs);
    if (config_.interactive && input) {
        auto monitor = std::make_unique<tu::InputMonitor>(std::move(input));
        inputMonitor_ = monitor.get();
        input = std::move(monitor);
    }
    terminalUnit_ =
        std::make_unique<tu::AfskTerminalUnit>(line.settings, std::move(input), std::move(output));
    if (inputMonitor_) tuning_.emplace(*terminalUnit_, *inputMonitor_, machine_);
    terminalUnit_->attach(machine_);  // a recording plays from machine time 0
    if (line.endAfterRecording) terminalUnit_->stopAfterRecording(2 * pc::ticksPerSecond);
    if (!key && !station.liveAudio) return;
    stationNotes_.emplace(config_.interactive ? &panel_ : nullptr,
                          config_.interactive ? nullptr : stderr);
    ptt_ = std::make_unique<line::PttControl>(
        std::move(key), station.pttTimeout, station.pttReleaseDelay,
        [this](pc::Ticks now, const std::string& note) { stationNotes_->pttNote(now, note); },
        [this](pc::Ticks now) { terminalUnit_->rtsChanged(now, false); });
    ptt_->attach(machine_);
    if (ptt_->key()) panel_.showPttFrom([this] { return ptt_->lit(); });
    liveAudio_ = station.liveAudio;
    if (liveAudio_) {
        liveAudio_->setListener([this](const tu::LiveAudioStatus& status) {
            stationNotes_->audioChanged(status);
            ptt_->setAudioLost(machine_.now(), !status.outputLost.empty());
        });
        liveAudio_->changed();
    }
}

// The speaker's tone where the configuration says, else, in the user's terminal, its bell.
void Session::addSound() {
    // While the transmitter's audio goes to a sound card, the speaker's beeps do not: they
    // could go out on the air.
    const bool cardOnTheAir = liveAudio_ && !liveAudio_->status().outputDevice.empty();
    const bool card = std::holds_alternative<SoundCard>(config_.speaker);
    std::unique_ptr<tu::SampleSink> sink;
    if (!(card && cardOnTheAir)) sink = openSpeakerOutput(config_.speaker);
    if (sink) {
        speakerTone_.emplace(std::move(sink)).attach(machine_);
    } else if (card && config_.interactive) {
        machine_.addObserver(&bell_);
    }
}

// A failed write is told at once: in the panel while the user's terminal has the screen, else on
// standard error.
void Session::reportOutputFailures(bool inThePanel) {
    if (inThePanel) {
        config_.outputs->setReport(
            [this](const std::string& what, const std::string&) { panel_.setWriteFailed(what); });
    } else {
        config_.outputs->setReport([](const std::string&, const std::string& message) {
            std::fprintf(stderr, "rtty: %s\n", pc::shownOnOneLine(message).c_str());
        });
    }
}

// The outputs close after the panel is gone, however run() ended.
Session::~Session() {
    if (config_.outputs) reportOutputFailures(false);
}

// On virtual time the start's time plus machine time, the same in every run; on the host's
// clock the real time, less how long ago in machine time the moment was: a stall, whose time
// machine time drops, still counts.
std::time_t Session::utcOf(pc::Ticks time) const {
    if (!clock_) return config_.startUtc + static_cast<std::time_t>(time / pc::ticksPerSecond);
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    const std::int64_t agoNs =
        host::nanosecondsOfTicks(std::max<pc::Ticks>(0, machine_.now() - time));
    const std::int64_t ns = std::int64_t{real.tv_sec} * 1'000'000'000 + real.tv_nsec - agoNs;
    return static_cast<std::time_t>(ns / 1'000'000'000);
}

void Session::releaseTransmitters(pc::Ticks now, const std::string& why) {
    if (ptt_) ptt_->releasedElsewhere(now, why);
    if (device_) device_->releasedElsewhere(now, why);
}

// A reader that stopped reading must not leave the transmitter keyed behind it.
void Session::releaseAfterStall(const std::string& what) {
    releaseTransmitters(machine_.now(), "the " + what + " stalled");
}

// Unlike the log, the terminal is not given up when it stalls: the run goes on, and the screen
// is drawn whole once the terminal reads again, with a notice of what happened.
void Session::followTerminal() {
    if (!terminal_) return;
    const host::TerminalRelay::Changes changes = terminal_->takeChanges();
    if (changes.stalled) {
        if (log_) log_->terminalStalled(machine_.now());
        releaseAfterStall("terminal");
        terminalStalledNotice_.emplace("output stalled: redrawn");
    }
    if (!changes.redraw) return;
    if (view_) view_->resized();
    if (terminalStalledNotice_ && !terminalStalledNotice_->shown()) {
        terminalStalledNotice_->show();
        if (log_) log_->terminalResumed(machine_.now());
    }
}

std::string Session::typeAheadNotice() {
    pc::TypeAhead& typed = machine_.typeAhead();
    constexpr std::size_t shown = 12;  // room enough beside the panel in 80 columns
    return host::typeAheadNotice(typed.oldestUnread(shown), typed.unread());
}

void Session::dumpScreen() {
    if (log_) log_->screenDump(machine_.now(), machine_.video());
}

SessionEnd Session::run() {
    if (ran_) throw std::logic_error("a session runs once");
    ran_ = true;
    if (config_.outputs) {
        config_.outputs->open();
        reportOutputFailures(config_.interactive);
        config_.outputs->setStallHandler(
            [this](const std::string& what) { releaseAfterStall(what); });
    }
    if (adif_) adif_->open();
    if (config_.watchStopSignals && config_.time == TimeBase::hostClock)
        host::HostInput::installSignalHandlers();
    if (config_.watchStopSignals && config_.time == TimeBase::virtualTime) {
        VirtualTimeStop::installSignalHandlers();
        machine_.addEventSource(&virtualTimeStop_.emplace());
    }
    if (config_.interactive) {
        terminal_.emplace();
        view_.emplace(machine_, panel_);
        // A locale that cannot show the code page 437 glyphs gets ASCII look-alikes.
        if (!host::localeIsUtf8()) {
            view_->useAsciiGlyphs();
            asciiGlyphsNotice_.emplace("locale not UTF-8: ASCII glyphs").show();
        }
        // Each layer takes the room it draws in: the notices of what the operator does first,
        // then the tuning indicator (its hint of a signal off the tones among the notices), the
        // contact (its call, DUPE, the frequency) and the standing notices, then the macro bank
        // below.
        view_->addLayer([this](host::CellGrid&, host::GridLayout& layout) {
            host::addPanelNotices(layout, {current(terminalStalledNotice_), typedKeysNotice_.text(),
                                           typeAheadNotice()});
            if (layout.panelRow < 0) return;
            layout.panel.addNotice(operatorKeys_->panelText(machine_.now()),
                                   operatorKeys_->panelBrief(machine_.now()));
            layout.panel.addNotice(transmitHints_->text(), transmitHints_->brief());
        });
        if (tuning_) {
            view_->addLayer([this](host::CellGrid& grid, host::GridLayout& layout) {
                host::renderTuningIndicator(grid, layout,
                                            tuning_->snapshot(host::tuningStripBins(grid, layout)));
            });
        }
        view_->addLayer([this](host::CellGrid&, host::GridLayout& layout) {
            if (layout.panelRow < 0) return;
            const OperatorKeys::ContactShown contact = operatorKeys_->contactShown();
            host::addContactItems(
                layout.panel, contact.call, contact.dupe,
                contact.frequencyHz ? line::formatMegahertz(*contact.frequencyHz) : "");
            host::addPanelNotices(layout,
                                  {current(asciiGlyphsNotice_), current(placeholderCallNotice_)});
        });
        view_->addLayer([this](host::CellGrid& grid, host::GridLayout& layout) {
            if (operatorKeys_->macros())
                host::renderMacroBank(grid, layout, *operatorKeys_->macros());
        });
    }
    if (config_.time == TimeBase::hostClock) {
        input_.emplace(
            [this] {
                if (terminal_) terminal_->followSize();
                if (view_) view_->resized();
            },
            terminal_ ? terminal_->keyDescriptor() : -1);
        if (terminal_) {
            input_->setSuspend([this] {
                terminal_->suspend();
                if (view_) view_->resized();
            });
        }
        input_->setKeyHandler([this](pc::Machine& machine, std::span<const pc::Key> keys) {
            operatorKeys_->keysTyped(machine, keys);
        });
        if (device_) {
            input_->watchDevice([this] { return device_->descriptor(); },
                                [this](pc::Ticks now) { device_->inputReady(now); });
        }
        machine_.addEventSource(&*input_);
        clock_.emplace(*input_, [this] {
            followTerminal();
            if (view_) view_->update();
        });
        machine_.setTimeSource(&*clock_);
        if (ptt_) ptt_->setWallClock([this] { return clock_->hostNow() + clock_->droppedTicks(); });
    }
    machine_.addEventSource(&*script_);
    // A run with a transmitter beats for the keying guardian, which releases it if the run is
    // held up while keyed.
    if ((device_ || ptt_) && safety::guardianRunning()) {
        machine_.addEventSource(&guardianBeat_.emplace([this](pc::Ticks now, bool released) {
            if (released) releaseTransmitters(now, "the program was held up while keyed");
            // A reader that stopped is found stalled on time, not only at the next write.
            if (config_.outputs) config_.outputs->pump();
        }));
    }

    SessionEnd end;
    end.run = machine_.run(
        [this](pc::Machine& machine) { control::runProgramWith(machine, config_.program); });
    // The transmitter is let go before anything else, however the run ended.
    machine_.releaseLine();
    safety::releaseAll();
    if (device_) device_->close();
    if (terminalUnit_) terminalUnit_->finish(machine_.now());
    dumpScreen();
    view_.reset();
    // The user's terminal given back; one that does not read gets nothing more, which would
    // hold up the end.
    const bool terminalReads = !terminal_ || terminal_->end();
    terminal_.reset();
    if (transcript_) transcript_->finish();
    if (timestampedTranscript_) timestampedTranscript_->finish();
    if (config_.transcript) std::fflush(config_.transcript.get());
    if (config_.interactive && terminalReads) printLastScreen(machine_.video());
    if (config_.log) std::fflush(config_.log.get());
    if (config_.outputs) {
        config_.outputs->finish();
        // What failed while the terminal was in use is told again, now that it can be read;
        // what fails from here on (a file's close) goes to standard error.
        if (config_.interactive) {
            for (const std::string& message : config_.outputs->messages())
                std::fprintf(stderr, "rtty: %s\n", pc::shownOnOneLine(message).c_str());
        }
        reportOutputFailures(false);
        end.outputFailed = config_.outputs->anyFailed();
    }

    if (input_) end.stopSignal = input_->stopSignal();
    if (virtualTimeStop_) end.stopSignal = virtualTimeStop_->stopSignal();
    if (end.run == pc::Machine::RunEnd::fault) end.faultMessage = machine_.faultMessage();
    return end;
}

}  // namespace app
