#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "pc/machine.h"
#include "tu/afsk_demodulator.h"
#include "tu/audio_file_reader.h"
#include "tu/frame.h"
#include "tu/fsk_synthesizer.h"
#include "tu/line_keying.h"
#include "tu/tu_settings.h"
#include "tu/wav_writer.h"

namespace tu {

// The software terminal unit on COM1's line side: it demodulates the input recording, played
// from machine time 0, into characters that reach the UART at the times the line delivered
// them, and renders what the UART sends (RTS keys it, the break holds space) as AFSK. Both are
// done in blocks on the machine's clock, so a run is the same however fast it goes. It takes
// its frame from the UART, and keeps DSR on.
class AfskTerminalUnit : public pc::SerialLine, public pc::EventSource {
  public:
    // Either side may be missing: no recording, or no audio written.
    AfskTerminalUnit(const Settings& settings, std::unique_ptr<SampleSource> input,
                     std::unique_ptr<SampleSink> output);

    // Hangs the unit on the machine's COM1 and its clock.
    void attach(pc::Machine& machine);

    // The end of the recording in machine time (never without one).
    pc::Ticks recordingEnd() const;
    bool recordingPlayed(pc::Ticks now) const { return now >= recordingEnd(); }
    // Stops the machine this long after the recording has been played.
    void stopAfterRecording(pc::Ticks extra) { stopAfter_ = extra; }
    // Writes the audio up to `now`, with the transmitter released, and closes it.
    void finish(pc::Ticks now);

    std::uint64_t charactersDelivered() const { return delivered_; }
    double markHz() const;  // as the demodulator follows it
    double spaceHz() const;

    void settingsChanged(pc::Ticks now, const pc::LineSettings& settings) override;
    void transmitStarted(pc::Ticks now, std::uint8_t character,
                         const pc::LineSettings& settings) override;
    void breakChanged(pc::Ticks now, bool on) override;
    void rtsChanged(pc::Ticks now, bool on) override;

    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    struct Delivery {
        pc::Ticks time;
        std::uint8_t byte;
        std::uint8_t errors;
    };

    DemodulatorSettings demodulatorSettings() const;
    void decodeNextBlock();
    void queue(const std::vector<DecodedCharacter>& characters);
    void renderUntil(pc::Ticks time);
    pc::Ticks nextInputTime() const;
    pc::Ticks nextOutputTime() const;

    Settings settings_;
    std::unique_ptr<SampleSource> input_;
    std::unique_ptr<SampleSink> output_;
    pc::Machine* machine_ = nullptr;

    // Receiving: the demodulator runs ahead of the machine by its latency.
    std::unique_ptr<AfskDemodulator> demodulator_;
    std::optional<Frame> frame_;
    std::int64_t demodulatorOrigin_ = 0;  // the recording's sample that is the demodulator's 0
    std::int64_t read_ = 0;               // samples of the recording read
    std::int64_t latency_ = 0;            // how far ahead of the machine the recording is read
    bool inputEnded_ = false;
    std::vector<float> recent_;  // the recording's latest samples, to restart on a new frame
    std::vector<float> block_;
    std::vector<DecodedCharacter> decoded_;
    std::deque<Delivery> deliveries_;
    std::uint64_t delivered_ = 0;
    std::optional<pc::Ticks> stopAfter_;
    bool stopped_ = false;

    // Sending.
    LineKeying keying_;
    std::unique_ptr<FskSynthesizer> synthesizer_;
    std::vector<KeyingChange> changes_;
    std::vector<float> audio_;
    std::int64_t rendered_ = 0;  // samples written
};

}  // namespace tu
