/*
 * Runs four ioctls in a row and ignores their results, so one that fails does not stop the next.
 */
#include "line/serial_port_release.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace line {

void releaseSerialPort(int descriptor) noexcept {
    const int rts = TIOCM_RTS, dtr = TIOCM_DTR;
    ioctl(descriptor, TCFLSH, TCOFLUSH);
    ioctl(descriptor, TIOCMBIC, &rts);
    ioctl(descriptor, TIOCCBRK);
    ioctl(descriptor, TIOCMBIC, &dtr);
}

}  // namespace line
