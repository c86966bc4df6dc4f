#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct s_rig;

namespace line {

struct HamlibLibrary;

// The frequency a rig is tuned to, read through Hamlib on a link of its own (rigctld, the
// network rig, takes any number): once as it opens, then every second on a thread of its own,
// so that a slow rig never holds up the machine. The rig is only read, never set.
class RigFrequency {
  public:
    static constexpr auto pollInterval = std::chrono::seconds(1);

    // Throws pc::UserError, saying what to do, when the model is unknown or the rig cannot be
    // reached or read. `option` names what asked for it in the messages ("--rig 2:host:4532").
    RigFrequency(int model, std::string device, std::optional<int> baud, std::string option);
    ~RigFrequency();
    RigFrequency(const RigFrequency&) = delete;
    RigFrequency& operator=(const RigFrequency&) = delete;

    // The last frequency read, in hertz; nothing while the rig does not answer. The first call
    // starts the reading every second: by then the user's terminal has set the locale, which
    // Hamlib's reading must not race with.
    std::optional<std::int64_t> hertz();

  private:
    std::optional<std::int64_t> read();  // on the thread that holds the rig
    void poll();

    const HamlibLibrary* library_;
    s_rig* rig_ = nullptr;
    std::atomic<std::int64_t> hertz_{0};  // 0: not known
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;  // from the first hertz()
};

}  // namespace line
