#pragma once
#include <atomic>
#include <memory>

#include "pc/machine.h"

namespace host {

// The PC speaker's square wave on the sound card, through PortAudio. open() gives nothing when
// there is no output device, so that the caller can fall back to the terminal's bell.
class SpeakerSound : public pc::MachineObserver {
  public:
    static std::unique_ptr<SpeakerSound> open();
    ~SpeakerSound() override;
    SpeakerSound(const SpeakerSound&) = delete;
    SpeakerSound& operator=(const SpeakerSound&) = delete;

    void toneChanged(pc::Ticks, std::optional<int> hz) override { frequency_ = hz.value_or(0); }

  private:
    SpeakerSound() = default;
    friend struct SpeakerCallback;
    void fill(float* out, unsigned long frames);

    void* stream_ = nullptr;
    std::atomic<int> frequency_{0};
    double phase_ = 0;
    double level_ = 0;  // ramps to avoid clicks at the tone's edges
};

}  // namespace host
