#pragma once
// The kernel's termios2; this header and <termios.h> exclude each other.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A pseudo-terminal pair; the slave's path is what the program opens, the master is the far
// end of the line. TCGETS2 on the master reads the slave's settings.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = ptsname(master_);
    }
    ~PseudoTerminal() { close(); }
    void close() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    const std::string& slave() const { return slave_; }
    termios2 slaveSettings() const {
        termios2 t{};
        ioctl(master_, TCGETS2, &t);
        return t;
    }
    void send(const Bytes& bytes) const {
        EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    Bytes received() const {
        Bytes bytes;
        std::uint8_t buffer[64];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        return bytes;
    }
    int master() const { return master_; }

  private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace testing_support
