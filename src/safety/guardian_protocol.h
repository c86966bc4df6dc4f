#pragma once
// The kernel's termios2; this header and <termios.h> exclude each other.
#include <asm/termbits.h>

#include <cstdint>

namespace safety::guardian_protocol {

// One message between this process and the guardian, a datagram of a sequenced-packet socket;
// a descriptor travels beside an `add` of a serial port.
enum class Type : char {
    add = 'A',           // a transmitter registered in `slot`, released as `kind` says
    drop = 'D',          // the transmitter in `slot` is gone: its release is not needed any more
    keyed = 'K',         // the transmitter in `slot` is about to be keyed
    released = 'R',      // the transmitter in `slot` has been released
    beat = 'H',          // alive
    stallRelease = 'S',  // from the guardian: a keyed transmitter released, this process unheard
};

struct Message {
    Type type = Type::beat;
    std::uint8_t slot = 0;
    std::uint8_t kind = 0;  // GuardianRelease::Kind
    std::int32_t modemBits = 0;
    std::int32_t model = 0;  // a Hamlib rig's model and baud rate
    std::int32_t baud = 0;
    char address[240] = {};  // rigctld's host:port, or a Hamlib rig's device
    bool hasBefore = false;
    termios2 before = {};  // a serial port's settings before the program
};

}  // namespace safety::guardian_protocol

namespace safety::guardian_protocol {

// Sends `message` to the guardian, with `descriptor` beside it when it is not -1; never waits.
// False when there is no guardian or it did not take the message.
bool tellGuardian(const Message& message, int descriptor = -1) noexcept;

// The guardian's own loop, in the child: returns when this process has ended and every
// transmitter is released.
void runGuardian(int link, int parent, int stallMs);

}  // namespace safety::guardian_protocol
