#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace testing_support {

inline bool rigctldInstalled() {
    return std::system("command -v rigctld >/dev/null 2>&1") == 0;
}

// Hamlib's rigctld serving its dummy rig (model 1, PTT by CAT) on a free port of localhost,
// stopped at the end; ptt() asks it whether the rig is keyed, as another program would. In the
// VFO mode (`rigctld -o`) every command names its VFO.
class Rigctld {
  public:
    // `withPtt` false: started without -P RIG, as users often do, so that it has no PTT. On
    // `onPort`, or a free one.
    explicit Rigctld(bool vfoMode = false, bool withPtt = true, int onPort = 0)
        : vfoMode_(vfoMode) {
        port_ = onPort != 0 ? onPort : freePort();
        const std::string port = std::to_string(port_);
        const char* argv[] = {"rigctld",    "-m",
                              "1",          "-T",
                              "127.0.0.1",  "-t",
                              port.c_str(), withPtt ? "-P" : nullptr,
                              "RIG",        vfoMode ? "-o" : nullptr,
                              nullptr};
        if (posix_spawnp(&pid_, "rigctld", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid_ = -1;
        for (int i = 0; i < 200 && !listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Rigctld() { stop(); }
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;

    bool running() const { return pid_ > 0 && listening(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT);  // in case a test stopped it
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // "1" keyed, "0" released, or what went wrong.
    std::string ptt() const { return ask(vfoMode_ ? "t currVFO\n" : "t\n"); }
    bool vfoMode() const { return vfoMode_; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    // A connection rigctld drops unanswered (it does so now and then under load) is made again.
    std::string ask(const std::string& command) const {
        std::string answer;
        for (int attempt = 0; attempt < 5 && answer.empty(); ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int fd = connectTo();
            if (fd < 0) return "no connection";
            [[maybe_unused]] const ssize_t sent = ::write(fd, command.data(), command.size());
            char c = 0;
            while (::read(fd, &c, 1) == 1 && c != '\n')
                answer += c;
            ::close(fd);
        }
        return answer;
    }

  private:
    static int freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the kernel assigns an unused one, which getsockname()
        // then reads back.
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    int connectTo() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    bool listening() const {
        const int fd = connectTo();
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

    bool vfoMode_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testing_support
