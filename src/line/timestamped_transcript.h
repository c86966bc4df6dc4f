#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/machine.h"

namespace line {

// The receive window's text as a log: one line for each line of text, each starting with its
// UTC time and what it is: "rx" received text, "tx" the echo of typed text (the transmitter
// keyed), "--" a line of text that the program printed in the window: its status messages.
// Lines with no text are left out. The time of a line is the UTC of the machine time at which
// its first character came, as `utcOf` gives it: in a headless run the start's time plus the
// machine time, so that it gives the same transcript each time; live, the host's. A
// line still open is written as far as it came within two seconds of its first character not
// yet written (a word under way waits for its end within that), so that a live log shows an
// over as it comes; what follows on it is written as a continuation, its kind marked "+":
//   2026-12-22T08:30:01Z rx CQ CQ DE W1AW
//   2026-12-22T08:30:05Z rx W1AW DE K1
//   2026-12-22T08:30:09Z rx+ ABC K
class TimestampedTranscript : public pc::MachineObserver,
                              public pc::SerialLine,
                              public pc::EventSource {
  public:
    static constexpr int windowBottomRow = 21;
    static constexpr pc::Ticks openLineWait = 2 * pc::ticksPerSecond;

    using UtcOf = std::function<std::time_t(pc::Ticks)>;
    TimestampedTranscript(std::FILE* out, UtcOf utcOf) : out_(out), utcOf_(std::move(utcOf)) {}
    ~TimestampedTranscript() override { finish(); }

    void characterWritten(pc::Ticks now, std::uint8_t row, std::uint8_t column,
                          std::uint8_t character) override;
    void scrolled(pc::Ticks, std::uint8_t top, std::uint8_t bottom) override;
    void stringPrinted(pc::Ticks now, std::uint8_t row, std::string_view text) override;
    void rtsChanged(pc::Ticks, bool on) override { keyed_ = on; }
    void finish();  // writes an unfinished last line

    // The open line written as far as it came, two seconds after its first character not yet
    // written; a live run wakes for it even when nothing else is due.
    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    void writeLine(pc::Ticks time, std::string_view kind, std::string_view text);
    void endLine();
    void writeUpTo(std::size_t end);

    std::FILE* out_;
    UtcOf utcOf_;
    bool keyed_ = false;
    std::string text_;           // of the line being written
    std::size_t written_ = 0;    // how much of it is written already
    pc::Ticks lineTime_ = 0;     // when its first character (not yet written) came
    std::size_t wordStart_ = 0;  // where its last word after a blank starts
    pc::Ticks wordTime_ = 0;     // and when that word's first character came
    bool lineSent_ = false;
    bool lineOpen_ = false;
    bool scrolledSince_ = false;
    int lastRow_ = 0;
    int lastColumn_ = 0;
};

}  // namespace line
