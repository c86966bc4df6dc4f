/*
 * Reads a small regular file whole into a string. The checks are made on the open descriptor, not
 * on the path, so the file checked is the file read, and each way out closes it first.
 */
#include "app/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/user_error.h"

namespace app {

namespace {

[[noreturn]] void cannotRead(const std::string& path, const std::string& what, int error) {
    throw pc::UserError(path + ": cannot read the " + what + " (" + std::strerror(error) + ")");
}

}  // namespace

std::string readTextFile(const std::string& path, const std::string& what) {
    // Opened without waiting, so that a FIFO is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) cannotRead(path, what, errno);
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // Saved because close() may itself change errno before the message is made.
        const int error = errno;
        ::close(fd);
        cannotRead(path, what, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (S_ISDIR(status.st_mode)) cannotRead(path, what, EISDIR);
        throw pc::UserError(path + ": not a regular file; the " + what + " must be one");
    }
    std::string text;
    char buffer[1 << 14];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) != 0;) {
        // A signal that arrives before any data is no failure; the read is simply tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            cannotRead(path, what, error);
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // Tested on the bytes read, not on st_size, so a file growing meanwhile is caught too.
        // Exactly 1048576 bytes pass.
        if (text.size() > maxTextFileBytes) {
            ::close(fd);
            throw pc::UserError(path + ": more than 1 MiB, too large for the " + what);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace app
