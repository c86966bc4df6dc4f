#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "pc/machine.h"
#include "tu/wav_writer.h"

namespace tu {

// The PC speaker's square wave into a sample sink (the sound card) on the machine's clock.
// Each change of tone takes effect at its own sample, with a 2 ms ramp against clicks. Blocks
// are written only while a tone sounds and for a short tail of silence after it, so that an
// idle terminal asks for no wake-ups; between tones nothing is written.
class SpeakerTone : public pc::MachineObserver, public pc::EventSource {
  public:
    static constexpr double volume = 0.15;
    static constexpr pc::Ticks block = pc::ticksPerSecond / 100;  // 10 ms
    // Silence written after a tone: more than a playback device queues before it starts, so
    // that a short beep is played and not left waiting in its buffer.
    static constexpr pc::Ticks tail = pc::ticksPerSecond / 20;

    explicit SpeakerTone(std::unique_ptr<SampleSink> sink);

    // Listens to the machine's speaker and writes on its clock.
    void attach(pc::Machine& machine);

    void toneChanged(pc::Ticks now, std::optional<int> hz) override;
    pc::Ticks nextEventTime() const override { return next_; }
    // The sound only records what the machine does: it keeps no run going.
    pc::Ticks nextWakingEventTime() const override { return pc::never; }
    void runEvent(pc::Machine& machine) override;

  private:
    std::int64_t sampleAt(pc::Ticks time) const;
    void renderUntil(pc::Ticks time);

    std::unique_ptr<SampleSink> sink_;
    int hz_ = 0;
    double phase_ = 0;
    double level_ = 0;
    std::int64_t written_ = 0;  // the next sample to write, counted from machine time 0
    pc::Ticks silentSince_ = 0;
    pc::Ticks next_ = pc::never;
    std::vector<float> samples_;
};

}  // namespace tu
