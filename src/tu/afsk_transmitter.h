#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"
#include "tu/frame.h"
#include "tu/fsk_synthesizer.h"
#include "tu/line_keying.h"
#include "tu/sample_clock.h"
#include "tu/tu_settings.h"
#include "tu/unshift_on_space.h"
#include "tu/wav_writer.h"

namespace tu {

// The sending half of the software terminal unit: RTS keys the transmitter, the break holds it
// at space, and each character the UART shifts out is keyed bit by bit; the result is rendered
// as phase-continuous AFSK into the sink, in blocks on the machine's clock, so that the audio
// is the same however fast the run goes. Unkeyed, it writes silence.
class AfskTransmitter {
  public:
    AfskTransmitter(const Settings& settings, std::unique_ptr<SampleSink> output);

    // The UART's frame: each change of tone glides over a share of its bit.
    void setFrame(const Frame& frame);
    void setLineSettings(const pc::LineSettings& settings);
    // A Murray code that a receiver unshifting on space would read in the wrong case gets a
    // FIGS before it (unless turned off in the settings); the line is then busy for both.
    void characterStarted(pc::Ticks now, std::uint8_t character, const pc::LineSettings& settings);
    // Whether what was given has been keyed by `now`, an added FIGS included (diddles, which
    // nothing gave, are not waited for).
    bool idle(pc::Ticks now) const { return now >= paceUntil_; }
    void setBreak(pc::Ticks now, bool on);
    void setKeyed(pc::Ticks now, bool on);

    pc::Ticks nextEventTime() const;  // when the next block is due
    // Writes the audio up to `time` (a block due, or whatever is left at the end).
    void renderUntil(pc::Ticks time);
    // Releases the transmitter at `now` whatever the program left, writes its ramp down, and
    // closes the sink; nothing is written after.
    void finish(pc::Ticks now);
    bool finished() const { return finished_; }

  private:
    std::unique_ptr<SampleSink> output_;
    int rate_;
    LineKeying keying_;
    FskSynthesizer synthesizer_;
    std::vector<KeyingChange> changes_;
    std::vector<float> audio_;
    std::int64_t rendered_ = 0;  // samples written
    SampleTimeCache nextBlockTime_;
    bool finished_ = false;
    bool figsAfterSpace_;
    FiguresAfterSpace figuresAfterSpace_;
    void addDiddlesBefore(pc::Ticks end);

    pc::Ticks busyUntil_ = 0;  // the line, diddles included
    pc::Ticks paceUntil_ = 0;  // what the UART gave
    bool diddle_;
    bool diddling_ = false;
    bool keyed_ = false;
    bool breakOn_ = false;
    pc::Ticks lastBreakChange_ = -pc::ticksPerSecond * 3600;  // long before
    std::optional<pc::LineSettings> lineSettings_;
};

}  // namespace tu
