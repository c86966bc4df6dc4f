#pragma once
// The kernel's termios2; this header and <termios.h> exclude each other.
#include <asm/termbits.h>

namespace safety {

// Lets go of an open serial port: what is still queued is not sent, then RTS, the break and DTR
// are released, in that order; then the port gets back the settings it had before the program
// (`before`, when they were read) and leaves exclusive mode, so that the next program finds it
// as this one did. The flow control of `before` is left off: with it the driver or the chip
// would raise RTS by itself. System calls only, so that a crash handler may call it; errors are
// ignored (a port that went away has nothing left to key).
void releaseSerialPort(int descriptor, const termios2* before) noexcept;

}  // namespace safety
