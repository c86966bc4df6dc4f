/*
 * True needs both ENOTTY from TIOCMGET and a yes from isatty, so a plain file or another error
 * gives false.
 */
#include "safety/modem_lines.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace safety {

bool lacksModemLines(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int bits = 0;
    const bool lacks = ::ioctl(fd, TIOCMGET, &bits) != 0 && errno == ENOTTY && ::isatty(fd);
    ::close(fd);
    return lacks;
}

}  // namespace safety
