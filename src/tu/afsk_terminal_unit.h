#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "pc/machine.h"
#include "tu/afsk_receiver.h"
#include "tu/afsk_transmitter.h"
#include "tu/audio_file_reader.h"
#include "tu/sample_source.h"
#include "tu/tu_settings.h"
#include "tu/unshift_on_space.h"
#include "tu/wav_writer.h"

namespace tu {

// The software terminal unit on COM1's line side: a receiver that demodulates the input stream,
// played from machine time 0, into characters that reach the UART at the times the line
// delivered them, and a transmitter that renders what the UART sends (RTS keys it, the break
// holds space) as AFSK. Both take their frame from the UART; DSR stays on, as the machine has
// it. Unshift on space is handled here, around the program: the transmitter may add a FIGS
// after a space (and holds the UART's shift register for it), and the receiver may hand on an
// LTRS after a space (Settings::figsAfterSpace, ltrsAfterSpace).
class AfskTerminalUnit : public pc::SerialLine, public pc::EventSource {
  public:
    // Either side may be missing: no recording, or no audio written.
    AfskTerminalUnit(const Settings& settings, std::unique_ptr<SampleSource> input,
                     std::unique_ptr<SampleSink> output);

    // Hangs the unit on the machine's COM1 and its clock.
    void attach(pc::Machine& machine);

    bool hasRecording() const { return receiver_ != nullptr; }
    bool hasTransmitter() const { return transmitter_ != nullptr; }
    // The end of the recording in machine time: at once for a file or a buffer, once it has
    // ended for a stream; never until then, and never without a recording.
    pc::Ticks recordingEnd() const;
    bool recordingPlayed(pc::Ticks now) const { return now >= recordingEnd(); }
    // Stops the machine this long after the recording has been played (from when its end is
    // known, for a stream).
    void stopAfterRecording(pc::Ticks extra) { stopAfter_ = extra; }
    // Writes the audio up to `now`, with the transmitter released, and closes it.
    void finish(pc::Ticks now);

    // The receiver on new tones from `now` on (reversed, moved, another shift, or searching
    // the band), as the operator tunes it while the unit runs; the transmitter keeps the
    // tones it was set up with. Throws pc::UserError, as the settings' check does, for tones
    // out of range.
    void retune(pc::Ticks now, const Settings& settings);
    const Settings& settings() const { return settings_; }

    std::uint64_t charactersDelivered() const { return delivered_; }
    double markHz() const;  // as the demodulator follows it
    double spaceHz() const;
    GateState gate() const;  // AfskReceiver::gate

    void settingsChanged(pc::Ticks now, const pc::LineSettings& settings) override;
    void transmitStarted(pc::Ticks now, std::uint8_t character,
                         const pc::LineSettings& settings) override;
    void breakChanged(pc::Ticks now, bool on) override;
    void rtsChanged(pc::Ticks now, bool on) override;
    bool transmitterIdle(pc::Ticks now) override;

    pc::Ticks nextEventTime() const override;
    // The receiver and the stop after the recording; the audio written is no reason to wait.
    pc::Ticks nextWakingEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    pc::Ticks stopTime() const;

    Settings settings_;
    std::unique_ptr<AfskReceiver> receiver_;
    std::unique_ptr<AfskTransmitter> transmitter_;
    std::uint64_t delivered_ = 0;
    std::optional<pc::Ticks> stopAfter_;
    bool stopped_ = false;

    // An LTRS to hand to the UART after a space decoded in figures case (ltrsAfterSpace).
    LettersAfterSpace lettersAfterSpace_;
    Frame frame_;
    pc::Ticks ltrsDue_ = pc::never;
};

}  // namespace tu
