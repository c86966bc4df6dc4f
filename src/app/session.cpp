#include "app/session.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/last_screen.h"
#include "control/program.h"
#include "host/terminal_capabilities.h"
#include "safety/keying_registry.h"

namespace app {

int exitStatus(const SessionEnd& end) {
    if (end.run == pc::Machine::RunEnd::fault) return 1;
    return end.stopSignal != 0 ? 128 + end.stopSignal : 0;
}

Session::Session(SessionConfig config)
    : config_(std::move(config)), machine_({config_.machine.columns, config_.machine.com1}) {
    // The log sees the line before its back end does, so that what the program asks for is
    // logged before what the back end makes of it.
    if (config_.interactive) machine_.attachLine(&panel_);
    // An identification with the placeholder call is not legal on the air: the panel says so
    // the first time the transmitter is keyed.
    if (config_.interactive && config_.program.cwIdMessage == cwid::cwIdMessage)
        machine_.attachLine(&placeholderCallNotice_.emplace("F6 sends URCALL: set --call"));
    if (config_.log) {
        log_.emplace(config_.log.get(), config_.machine.traceIo);
        machine_.addObserver(&*log_);
        machine_.attachLine(&*log_);
    }
    if (config_.transcript &&
        config_.transcriptFormat == SessionConfig::TranscriptFormat::timestamped) {
        auto& transcript =
            timestampedTranscript_.emplace(config_.transcript.get(), config_.startUtc);
        machine_.addObserver(&transcript);
        machine_.attachLine(&transcript);
    } else if (config_.transcript) {
        machine_.addObserver(&transcript_.emplace(config_.transcript.get()));
    }
    std::visit([this](auto& line) { bind(line); }, config_.line);
    if (config_.startKeyScanCode) machine_.keyboard().press({0, config_.startKeyScanCode});
    if (config_.sound) addSound();
    script_.emplace(std::move(config_.scenario), [this](pc::Machine&) { dumpScreen(); });
    // The operator's keys, from the scenario or the user's terminal, pass the prefix, the
    // macros and rtty's commands on their way to the PC.
    machine_.addObserver(&heard_);
    machine_.attachLine(&heard_);
    operatorKeys_.emplace(config_.station, std::move(config_.macros), config_.adif.get(), &heard_,
                          [this](pc::Ticks time) {
                              return config_.startUtc +
                                     static_cast<std::time_t>(time / pc::ticksPerSecond);
                          });
    script_->setKeyHandler(
        [this](pc::Machine& machine, pc::Key key) { operatorKeys_->keyTyped(machine, key); });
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
}

void Session::bind(SoftwareTuLine& line) {
    terminalUnit_ = std::make_unique<tu::AfskTerminalUnit>(line.settings, std::move(line.input),
                                                           std::move(line.output));
    terminalUnit_->attach(machine_);  // a recording plays from machine time 0
    if (line.endAfterRecording) terminalUnit_->stopAfterRecording(2 * pc::ticksPerSecond);
}

// The speaker's tone on the sound card when there is one, else the terminal's bell.
void Session::addSound() {
    sound_ = host::SpeakerSound::open();
    if (sound_) {
        machine_.addObserver(sound_.get());
    } else {
        machine_.addObserver(&bell_);
    }
}

void Session::dumpScreen() {
    if (log_) log_->screenDump(machine_.now(), machine_.video());
}

SessionEnd Session::run() {
    if (ran_) throw std::logic_error("a session runs once");
    ran_ = true;
    if (config_.watchStopSignals) host::HostInput::installSignalHandlers();
    if (config_.interactive) {
        terminal_.emplace();
        view_.emplace(machine_, panel_);
        // A locale that cannot show the code page 437 glyphs gets ASCII look-alikes.
        if (!host::localeIsUtf8()) {
            view_->useAsciiGlyphs();
            asciiGlyphsNotice_.emplace("locale not UTF-8: ASCII glyphs").show();
        }
        view_->addLayer([this](host::Frame& frame, const host::FrameLayout& layout) {
            const auto current = [](const std::optional<host::PanelNotice>& notice) {
                return notice ? notice->current() : std::string_view();
            };
            host::renderPanelNotices(
                frame, layout,
                {operatorKeys_->panelText(machine_.now()), current(asciiGlyphsNotice_),
                 current(placeholderCallNotice_)});
            if (operatorKeys_->macros())
                host::renderMacroBank(frame, layout, *operatorKeys_->macros());
        });
    }
    if (config_.time == TimeBase::hostClock) {
        input_.emplace(
            [this] {
                if (view_) view_->resized();
            },
            config_.interactive);
        input_->setKeyHandler(
            [this](pc::Machine& machine, pc::Key key) { operatorKeys_->keyTyped(machine, key); });
        if (device_) {
            input_->watchDevice([this] { return device_->descriptor(); },
                                [this](pc::Ticks now) { device_->inputReady(now); });
        }
        machine_.addEventSource(&*input_);
        clock_.emplace(*input_, [this] {
            if (view_) view_->update();
        });
        machine_.setTimeSource(&*clock_);
    }
    machine_.addEventSource(&*script_);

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
    terminal_.reset();  // the user's terminal given back
    if (transcript_) transcript_->finish();
    if (timestampedTranscript_) timestampedTranscript_->finish();
    if (config_.interactive) printLastScreen(machine_.video());
    if (config_.log) std::fflush(config_.log.get());

    if (input_) end.stopSignal = input_->stopSignal();
    if (end.run == pc::Machine::RunEnd::fault) end.faultMessage = machine_.faultMessage();
    return end;
}

}  // namespace app
