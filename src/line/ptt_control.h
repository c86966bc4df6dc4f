#pragma once
#include <functional>
#include <memory>
#include <string>

#include "line/ptt_key.h"
#include "pc/machine.h"

namespace line {

// The software terminal unit's PTT, keyed by the program's RTS as a hardware terminal unit
// would key it. It is released at once, whatever RTS says, while the audio output is away,
// when the link fails and when it has been keyed for the watchdog's time (each said), and the
// transmitted audio is silenced with it (so that VOX drops too); then RTS must go off before
// it keys again. A failed link is opened again every second, released. Release after RTS goes
// off waits for the audio already sent to be heard (`releaseDelay`).
class PttControl : public pc::SerialLine, public pc::EventSource {
  public:
    static constexpr pc::Ticks retryTicks = pc::ticksPerSecond;
    static constexpr pc::Ticks statusLook = pc::ticksPerSecond / 10;  // the key's status asked
    // Told what the panel should say of the PTT: empty while all is well.
    using Notes = std::function<void(pc::Ticks, const std::string&)>;
    // Silences the transmitted audio until RTS next goes off.
    using Silence = std::function<void(pc::Ticks)>;

    // `key` null: nothing to key (VOX, or none): the control only watches.
    PttControl(std::unique_ptr<PttKey> key, pc::Ticks timeout, pc::Ticks releaseDelay, Notes notes,
               Silence silence = nullptr);

    void attach(pc::Machine& machine);
    // The host's monotonic time in ticks, which goes on while the process is stopped: the
    // watchdog counts it from the keying, so that a stall is not left out. Without it the
    // watchdog counts machine time (a headless run on virtual time).
    using WallClock = std::function<pc::Ticks()>;
    static constexpr pc::Ticks wallClockLook = pc::ticksPerSecond / 10;
    void setWallClock(WallClock clock);
    void rtsChanged(pc::Ticks now, bool on) override;
    // The audio output has gone away (true) or is back.
    void setAudioLost(pc::Ticks now, bool lost);
    // The transmitter was released from outside while the run was held up (`why`): the audio
    // is cut off too, it is said, and RTS must go off before it keys again.
    void releasedElsewhere(pc::Ticks now, const std::string& why);

    bool keyed() const { return keyed_; }
    // Keyed, and confirmed by the rig where it can be asked: what the panel lights.
    bool lit() const { return lit_; }
    const PttKey* key() const { return key_.get(); }

    // Does what is due at `now`: a release, the watchdog, a reopening.
    void advance(pc::Ticks now);
    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override { advance(machine.now()); }

  private:
    void apply(pc::Ticks now);
    void setKey(pc::Ticks now, bool on);
    void cutOff(pc::Ticks now);  // released while RTS is on
    void note(pc::Ticks now, std::string text);
    pc::Ticks keyedFor(pc::Ticks now) const;
    void linkFailed(pc::Ticks now);
    void lookAtKey(pc::Ticks now);
    void lookAt(pc::Ticks now);  // when the watchdog looks next

    std::unique_ptr<PttKey> key_;
    pc::Ticks timeout_;
    pc::Ticks releaseDelay_;
    Notes notes_;
    Silence silence_;
    bool rts_ = false;
    bool audioLost_ = false;
    bool tripped_ = false;  // released by the watchdog or a failure: RTS must go off first
    bool failed_ = false;
    bool keyed_ = false;
    bool lit_ = false;
    WallClock wallClock_;
    pc::Ticks keyedSince_ = 0;
    pc::Ticks keyedWall_ = 0;
    pc::Ticks watchdogAt_ = pc::never;
    pc::Ticks releaseAt_ = pc::never;
    pc::Ticks retryAt_ = pc::never;
    pc::Ticks statusAt_ = 0;
    std::string note_;
};

}  // namespace line
