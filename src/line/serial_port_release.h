#pragma once

namespace line {

// Lets go of the transmitter on an open serial port: what is still queued is not sent, then
// RTS, the break and DTR are released, in that order. System calls only, so that a crash
// handler may call it; errors are ignored (a port that went away has nothing left to key).
void releaseSerialPort(int descriptor) noexcept;

}  // namespace line
