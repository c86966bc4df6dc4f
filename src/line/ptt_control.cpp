#include "line/ptt_control.h"

#include <algorithm>
#include <utility>

namespace line {

PttControl::PttControl(std::unique_ptr<PttKey> key, pc::Ticks timeout, pc::Ticks releaseDelay,
                       Notes notes, Silence silence)
    : key_(std::move(key)),
      timeout_(timeout),
      releaseDelay_(releaseDelay),
      notes_(std::move(notes)),
      silence_(std::move(silence)) {}

void PttControl::attach(pc::Machine& machine) {
    machine.attachLine(this);
    machine.addEventSource(this);
}

void PttControl::note(pc::Ticks now, std::string text) {
    if (text == note_) return;
    note_ = std::move(text);
    if (notes_) notes_(now, note_);
}

void PttControl::cutOff(pc::Ticks now) {
    // Read before setKey clears it: the audio is silenced only when a keyed transmitter is cut
    // off.
    const bool wasKeyed = keyed_;
    setKey(now, false);
    if (wasKeyed && silence_) silence_(now);
}

void PttControl::setKey(pc::Ticks now, bool on) {
    releaseAt_ = pc::never;
    if (on == keyed_) return;
    keyed_ = on;
    if (on) {
        keyedSince_ = now;
        keyedWall_ = wallClock_ ? wallClock_() : now;
        lookAt(now);
    }
    if (!key_ || key_->set(on)) {
        lit_ = on && (!key_ || key_->status().confirmed.value_or(true));
        return;
    }
    linkFailed(now);
}

// The link failed, keyed or not: the transmitter is taken as released and the audio stops.
void PttControl::linkFailed(pc::Ticks now) {
    keyed_ = false;
    lit_ = false;
    failed_ = true;
    tripped_ = true;
    retryAt_ = now + retryTicks;
    note(now, key_->linkKind() + " LOST: " + key_->failure());
    if (rts_ && silence_) silence_(now);
}

// A key whose link works off the loop says how it went: a link lost (while keyed, at once),
// a rig slow to answer, and whether the rig has confirmed what was asked.
void PttControl::lookAtKey(pc::Ticks now) {
    statusAt_ = now + statusLook;
    const PttKey::Status status = key_->status();
    if (status.lost && !failed_) {
        linkFailed(now);
        return;
    }
    if (status.releasedByRig && keyed_) releasedElsewhere(now, "the rig let go of it");
    lit_ = keyed_ && status.confirmed.value_or(true);
    const std::string slow = key_->linkKind() + " SLOW";
    if (status.slow && note_.empty()) note(now, slow);
    if (!status.slow && note_ == slow) note(now, "");
}

void PttControl::apply(pc::Ticks now) {
    const bool wanted = rts_ && !tripped_ && !audioLost_ && !failed_;
    if (wanted) {
        releaseAt_ = pc::never;  // keyed again before a release was due: it stays keyed
        setKey(now, true);
    } else if (keyed_ && (rts_ || audioLost_)) {
        cutOff(now);  // the audio went, or the watchdog: at once
    } else if (keyed_ && releaseAt_ == pc::never) {
        // The due time is set once: with a delay of 300, a release asked for at 1000 stays due at
        // 1300 even if apply runs again at 1100.
        releaseAt_ = now + releaseDelay_;
        if (releaseDelay_ == 0) setKey(now, false);
    }
}

void PttControl::rtsChanged(pc::Ticks now, bool on) {
    rts_ = on;
    if (on && failed_) tripped_ = true;  // a transmission begun while the link was down
    if (!on && tripped_) {
        tripped_ = false;
        if (!failed_) note(now, "");
    }
    apply(now);
}

void PttControl::setAudioLost(pc::Ticks now, bool lost) {
    audioLost_ = lost;
    apply(now);
}

// Said also when the transmitter was found released a moment before, so that the note tells
// what released it.
void PttControl::releasedElsewhere(pc::Ticks now, const std::string& why) {
    if (!keyed_ && !tripped_) return;
    if (keyed_) {
        tripped_ = true;
        cutOff(now);
    }
    note(now, "PTT RELEASED: " + why + "; key again to send");
}

void PttControl::setWallClock(WallClock clock) {
    wallClock_ = std::move(clock);
}

void PttControl::advance(pc::Ticks now) {
    if (key_ && statusAt_ <= now) lookAtKey(now);
    if (releaseAt_ <= now) setKey(now, false);
    if (keyed_) lookAt(now);
    if (keyed_ && keyedFor(now) >= timeout_) {
        tripped_ = true;
        cutOff(now);
        note(now, "PTT TIMEOUT: released after " + std::to_string(timeout_ / pc::ticksPerSecond) +
                      " s; key again to send");
    }
    if (failed_ && retryAt_ <= now) {
        if (key_->reopen()) {
            failed_ = false;
            retryAt_ = pc::never;
            note(now, tripped_ ? "PTT back: key again to send" : "");
            apply(now);
        } else {
            retryAt_ = now + retryTicks;
        }
    }
}

pc::Ticks PttControl::keyedFor(pc::Ticks now) const {
    return wallClock_ ? wallClock_() - keyedWall_ : now - keyedSince_;
}

// On machine time the watchdog is due when its time is up; on the host's, where a stall can
// go by that machine time leaves out, it looks every tenth of a second.
void PttControl::lookAt(pc::Ticks now) {
    const pc::Ticks left = std::max<pc::Ticks>(0, timeout_ - keyedFor(now));
    watchdogAt_ = now + (wallClock_ ? std::min(left, wallClockLook) : left);
}

pc::Ticks PttControl::nextEventTime() const {
    pc::Ticks next = std::min(releaseAt_, retryAt_);
    if (key_) next = std::min(next, statusAt_);
    if (keyed_) next = std::min(next, watchdogAt_);
    return next;
}

}  // namespace line
