/*
 * A fixed run of ioctls on a descriptor that stays open.
 */
#include "safety/serial_port_release.h"

#include <sys/ioctl.h>

namespace safety {

void releaseSerialPort(int descriptor, const termios2* before) noexcept {
    const int rts = TIOCM_RTS, dtr = TIOCM_DTR;
    ioctl(descriptor, TCFLSH, TCOFLUSH);
    // Clears only the bit named; the other modem lines keep their state.
    ioctl(descriptor, TIOCMBIC, &rts);
    ioctl(descriptor, TIOCCBRK);
    ioctl(descriptor, TIOCMBIC, &dtr);
    if (before) {
        // A copy, so the caller's saved settings stay unchanged.
        termios2 restored = *before;
        restored.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        ioctl(descriptor, TCSETS2, &restored);
    }
    ioctl(descriptor, TIOCNXCL);
}

}  // namespace safety
