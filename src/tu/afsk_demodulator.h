#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "tu/character_decider.h"
#include "tu/frame.h"
#include "tu/tone_front_end.h"
#include "tu/tone_history.h"

namespace tu {

struct DemodulatorSettings {
    FrontEndSettings tones;
    DeciderSettings decisions;
};

// AFSK to characters: the matched filters with their frequency tracker, and the character
// decisions in the frame in force. Input samples are numbered from 0 at the modem's rate; each
// character comes with the input sample at which the line delivered it.
class AfskDemodulator {
  public:
    explicit AfskDemodulator(const DemodulatorSettings& settings);

    // The frame for the samples pushed from now on.
    void setFrame(const Frame& frame);
    void push(std::span<const float> samples, std::vector<DecodedCharacter>& out);
    // The input has ended: decides what is left, with silence after the end.
    void finish(std::vector<DecodedCharacter>& out);

    std::int64_t samplesPushed() const { return pushed_; }
    // How many samples after a character's delivery sample must be pushed before it comes out.
    std::int64_t latency() const;
    double markHz() const { return frontEnd_.markHz(); }
    double spaceHz() const { return frontEnd_.spaceHz(); }
    // The signal gate's last finding (CharacterDecider::gate).
    const GateState& gate() const { return decider_.gate(); }

  private:
    DemodulatorSettings settings_;
    ToneFrontEnd frontEnd_;
    CharacterDecider decider_;
    ToneHistory history_;
    std::vector<ToneSample> fresh_;
    std::int64_t pushed_ = 0;
    std::int64_t filtered_ = 0;  // output samples since the filters were last built
    unsigned pairMoves_ = 0;     // the front end's, as last seen
    bool settled_ = false;       // the tracker's first estimates are in
};

}  // namespace tu
