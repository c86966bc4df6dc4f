#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tu/character_decider.h"
#include "tu/frame.h"
#include "tu/input_ring.h"
#include "tu/tone_front_end.h"
#include "tu/tone_history.h"

namespace tu {

struct DemodulatorSettings {
    FrontEndSettings tones;
    DeciderSettings decisions;
};

// AFSK to characters: the matched filters with their frequency tracker, and the character
// decisions in the frame in force. The input is read from a ring (the receiver's, or one of the
// demodulator's own), from the ring's sample that is the demodulator's input sample 0; each
// character comes with the input sample at which the line delivered it.
class AfskDemodulator {
  public:
    // On a ring of its own, from its first sample.
    explicit AfskDemodulator(const DemodulatorSettings& settings);
    // On the receiver's ring, which must hold ToneFrontEnd::heldSeconds: from the ring's
    // sample `from` on (what the ring holds from there is decided at the first decideTo).
    AfskDemodulator(const DemodulatorSettings& settings, InputRing& input, std::int64_t from);

    // The frame for the samples pushed from now on.
    void setFrame(const Frame& frame);
    // Pushes the samples into the ring and decides them.
    void push(std::span<const float> samples, std::vector<DecodedCharacter>& out);
    // Decides the ring's samples up to `end` (a sample number of the ring) not yet decided.
    void decideTo(std::int64_t end, std::vector<DecodedCharacter>& out);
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
    // What the front end gave since the last decisions, heard again where the pair moved, and
    // decided.
    void decideFresh(std::vector<DecodedCharacter>& out);
    // What was not yet decided is heard again from output sample `from` (as far back as the
    // input is held), with the tracker's latest estimates.
    void replayFrom(std::int64_t from);

    DemodulatorSettings settings_;
    std::unique_ptr<InputRing> ownInput_;  // where the demodulator is on its own
    InputRing& input_;
    std::int64_t origin_;
    ToneFrontEnd frontEnd_;
    CharacterDecider decider_;
    ToneHistory history_;
    std::vector<ToneSample> fresh_;
    std::int64_t pushed_ = 0;
    std::int64_t filtered_ = 0;  // output samples since the filters were last built
    unsigned pairMoves_ = 0;     // the front end's, as last seen
    bool settled_ = false;       // the tracker's first estimates are in
    bool standsAlone_ =
        true;  // the pair stood alone (the gate's test) at the tracker's last update
};

}  // namespace tu
