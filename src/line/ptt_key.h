#pragma once
#include <optional>
#include <string>

namespace line {

// Whatever keys the transmitter for the software terminal unit: a serial port's modem line or
// a radio's CAT link. Opening one never keys it. Each registers with the keying registry while
// it is open, so that every ending of the program releases it.
class PttKey {
  public:
    // What a key knows now of its link, asked by the control every tenth of a second.
    struct Status {
        bool lost = false;  // the link has failed (failure() says why) and is not back
        bool slow = false;  // a call to the rig has been waiting for a while
        // The PTT as the rig last confirmed it; nothing where it cannot be asked.
        std::optional<bool> confirmed;
        // Keyed, the rig was found released by something else.
        bool releasedByRig = false;
    };

    virtual ~PttKey() = default;
    // What it is, for the panel and the messages: "RTS of /dev/ttyUSB0".
    virtual std::string name() const = 0;
    // Keys or releases the transmitter. False when the link failed: it is then closed (the
    // transmitter taken as released) and failure() says why. A key whose link works off the
    // machine's loop takes the request and returns at once; its status() tells the outcome.
    virtual bool set(bool keyed) = 0;
    virtual const std::string& failure() const = 0;
    // After a failure: opens the link again, released; true once it is back.
    virtual bool reopen() = 0;
    virtual Status status() { return {}; }
    // What the panel calls the link in "PTT LOST", "CAT SLOW".
    virtual std::string linkKind() const { return "PTT"; }
};

}  // namespace line
