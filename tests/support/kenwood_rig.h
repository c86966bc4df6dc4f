#pragma once
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A Kenwood TS-2000 (Hamlib's model 2014) at the far end of a pseudo-terminal: it answers what
// Hamlib asks when it opens the rig and keeps the commands it was given, in order.
class KenwoodRig {
  public:
    static constexpr int model = 2014;

    KenwoodRig() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0) device_ = ttyname(slave_);
        worker_ = std::thread([this] { serve(); });
    }
    ~KenwoodRig() {
        stop_ = true;
        worker_.join();
        ::close(master_);
        ::close(slave_);  // held here too, so that the master reads no hang-up between opens
    }
    const std::string& device() const { return device_; }
    std::vector<std::string> commands() const {
        const std::lock_guard lock(mutex_);
        return commands_;
    }
    // How long until the rig was told `command`, up to `limit`; nothing if it was not.
    std::optional<std::chrono::milliseconds> timeUntil(const std::string& command,
                                                       std::chrono::milliseconds limit) const {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < limit) {
            for (const std::string& c : commands())
                if (c == command)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

  private:
    void serve() {
        const std::map<std::string, std::string> answers = {
            {"ID;", "ID019;"},
            {"PS;", "PS1;"},
            {"AI;", "AI0;"},
            {"FA;", "FA00014080000;"},
            {"FB;", "FB00014080000;"},
            {"MD;", "MD6;"},
            {"IF;", "IF00014080000     +00000000002000000 ;"}};
        std::string pending;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find(';')) != std::string::npos;) {
                const std::string command = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                {
                    const std::lock_guard lock(mutex_);
                    commands_.push_back(command);
                }
                if (const auto answer = answers.find(command); answer != answers.end()) {
                    [[maybe_unused]] const auto sent =
                        write(master_, answer->second.data(), answer->second.size());
                }
            }
        }
    }

    int master_ = -1, slave_ = -1;
    std::string device_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::atomic<bool> stop_{false};
    std::thread worker_;  // last: it starts once the rest is set up
};

}  // namespace testing_support
