#pragma once
#include <string>

namespace line {

// Whatever keys the transmitter for the software terminal unit: a serial port's modem line or
// a radio's CAT link. Opening one never keys it. Each registers with the keying registry while
// it is open, so that every ending of the program releases it.
class PttKey {
  public:
    virtual ~PttKey() = default;
    // What it is, for the panel and the messages: "RTS of /dev/ttyUSB0".
    virtual std::string name() const = 0;
    // Keys or releases the transmitter. False when the link failed: it is then closed (the
    // transmitter taken as released) and failure() says why.
    virtual bool set(bool keyed) = 0;
    virtual const std::string& failure() const = 0;
    // After a failure: opens the link again, released; true once it is back.
    virtual bool reopen() = 0;
};

}  // namespace line
