#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "tu/afsk_demodulator.h"
#include "tu/frame.h"
#include "tu/input_ring.h"
#include "tu/sample_clock.h"
#include "tu/sample_source.h"
#include "tu/tu_settings.h"

namespace tu {

// A character as the line hands it to the UART: when, the byte, and its errors (pc::lsr bits).
struct LineCharacter {
    pc::Ticks time = 0;
    std::uint8_t byte = 0;
    std::uint8_t errors = 0;

    friend bool operator==(const LineCharacter&, const LineCharacter&) = default;
};

// The receiving half of the software terminal unit: the input stream, played from machine time
// 0, demodulated into the characters the line delivered, each handed over at the time it came.
// The stream is read in blocks on the machine's clock, ahead of it by the demodulator's latency,
// so that each character is known before it is due; a run is the same however fast it goes,
// and whatever share of a block each read of the stream gives, as long as the block is whole
// within its margin (a block's time) of when it is due.
// The demodulator's settings for the unit's settings: the receiver's, and what its latency is
// computed from.
DemodulatorSettings demodulatorSettingsFor(const Settings& settings);

class AfskReceiver {
  public:
    AfskReceiver(const Settings& settings, std::unique_ptr<SampleSource> input);

    // The UART's frame from `now` on. A new frame restarts the demodulator at that moment, on
    // the samples it has been given since.
    void setFrame(pc::Ticks now, const Frame& frame);
    // New tones from `now` on (the operator's tuning): the demodulator restarts on them as it
    // does on a new frame.
    void retune(pc::Ticks now, const Settings& settings);

    pc::Ticks nextEventTime() const;
    // Does what is due at `now`: gives the character due, or reads the stream on.
    std::optional<LineCharacter> runEvent(pc::Ticks now);

    // The end of the stream in machine time: known at once where the source knows its length,
    // otherwise once it has ended; never until then.
    pc::Ticks streamEnd() const;
    double markHz() const;  // as the demodulator follows it
    double spaceHz() const;
    // The demodulator's signal gate as of the input read so far (CharacterDecider::gate); shut
    // before a frame is set and once the input has ended.
    GateState gate() const;

  private:
    void restart(pc::Ticks now);
    void readInput(pc::Ticks now);
    void push(std::span<const float> fresh);
    // Each character at the time it came; one found late (the demodulator hears the input
    // again once it has found the pair) as soon as the block that gave it was due, and no
    // sooner after the one before than the UART can take it.
    void queue(const std::vector<DecodedCharacter>& characters);

    Settings settings_;
    std::unique_ptr<SampleSource> source_;
    std::unique_ptr<AfskDemodulator> demodulator_;
    std::optional<Frame> frame_;
    std::int64_t demodulatorOrigin_ = 0;  // the stream's sample that is the demodulator's 0
    std::int64_t read_ = 0;               // samples of the stream pushed on
    SampleTimeCache nextBlockTime_, endTime_;
    pc::Ticks blockDue() const;  // when the block read last was due
    std::int64_t latency_ = 0;   // how far ahead of the machine the stream is read
    bool inputEnded_ = false;
    std::vector<float> block_;  // the block being gathered from the stream
    std::size_t filled_ = 0;    // how much of it has come
    std::int64_t silence_ = 0;  // lost samples still to be put in as silence
    pc::Ticks retryAt_ = 0;     // when to ask a stream that had nothing again
    // The stream's latest samples, which the demodulator reads, and a new one restarts on.
    InputRing input_;
    std::vector<DecodedCharacter> decoded_;
    std::deque<LineCharacter> deliveries_;
    pc::Ticks lastQueued_ = 0;
    pc::Ticks deliveryGap_ = 0;  // two bits of the frame
};

}  // namespace tu
