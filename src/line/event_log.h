#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace line {

// Machine time as the log writes it: seconds with six decimals.
std::string formatTime(pc::Ticks time);

// The headless run's log: line signals, characters sent, the speaker, the end of the program,
// screen dumps and, when asked, every port access. One event a line, "TIME EVENT ARGS".
class EventLog : public pc::SerialLine, public pc::MachineObserver {
  public:
    EventLog(std::FILE* out, bool traceIo) : out_(out), traceIo_(traceIo) {}

    void settingsChanged(pc::Ticks, const pc::LineSettings&) override;
    void transmitStarted(pc::Ticks, std::uint8_t, const pc::LineSettings&) override;
    void breakChanged(pc::Ticks, bool) override;
    void dtrChanged(pc::Ticks, bool) override;
    void rtsChanged(pc::Ticks, bool) override;
    void portRead(pc::Ticks, std::uint16_t, std::uint8_t) override;
    void portWritten(pc::Ticks, std::uint16_t, std::uint8_t) override;
    void toneChanged(pc::Ticks, std::optional<int>) override;
    void programEnded(pc::Ticks) override;
    void typedKeysRefused(pc::Ticks, std::size_t count) override;
    void typedKeysDropped(pc::Ticks, std::size_t count) override;

    void screenDump(pc::Ticks time, const pc::Video& video);
    // The user's terminal took nothing for a while, and its output is dropped; it took output
    // again, and its screen is drawn whole.
    void terminalStalled(pc::Ticks time) { event(time, "terminal output stalled"); }
    void terminalResumed(pc::Ticks time) { event(time, "terminal output resumed"); }

  private:
    void event(pc::Ticks time, const char* text);

    std::FILE* out_;
    bool traceIo_;
};

}  // namespace line
