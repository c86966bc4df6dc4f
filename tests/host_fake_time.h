#pragma once
// The host's clock for tests: time moves only when the clock waits (by the whole timeout, as a
// sleep that is never cut short) or when the test moves it. Input can be set to come at a
// time, which ends the wait then; a stall can be set to hit a wait, which then ends that much
// late, as when the process is stopped and continued. As an event source it stops the machine
// at the machine time of the input.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/host_time.h"
#include "pc/machine.h"

namespace testing_support {

inline constexpr std::int64_t nsPerMs = 1'000'000;
inline constexpr std::int64_t nsPerSecond = 1'000'000'000;
inline constexpr pc::Ticks ticksPerMs = pc::ticksPerSecond / 1000;

class FakeHostTime : public host::HostTime, public pc::EventSource {
  public:
    explicit FakeHostTime(std::int64_t startNs = 0) : now_(startNs), start_(startNs) {}

    std::int64_t monotonicNs() const override { return now_; }
    bool wait(pc::Ticks now, std::int64_t timeoutNs) override {
        ++waits_;
        if (inputAt_ && *inputAt_ <= now_ + timeoutNs) {
            now_ = std::max(now_, *inputAt_);
            inputAt_.reset();
            inputMachineTime_ = now;
            return true;
        }
        now_ += timeoutNs;
        if (stall_ && now_ - start_ >= stall_->fromNs) {
            now_ += stall_->lengthNs;
            stall_.reset();
        }
        return false;
    }

    // Nanoseconds since the clock's start.
    std::int64_t elapsedNs() const { return now_ - start_; }
    void advance(std::int64_t ns) { now_ += ns; }
    // Input comes this long after the clock's start.
    void inputAt(std::int64_t ns) { inputAt_ = start_ + ns; }
    // The first wait that ends this long after the start or later ends `lengthNs` late.
    void stallAt(std::int64_t fromNs, std::int64_t lengthNs) { stall_ = Stall{fromNs, lengthNs}; }
    int waits() const { return waits_; }

    pc::Ticks nextEventTime() const override { return inputMachineTime_.value_or(pc::never); }
    void runEvent(pc::Machine& machine) override {
        inputMachineTime_.reset();
        machine.stop();
    }

  private:
    struct Stall {
        std::int64_t fromNs;
        std::int64_t lengthNs;
    };
    std::int64_t now_;
    std::int64_t start_;
    std::optional<std::int64_t> inputAt_;
    std::optional<Stall> stall_;
    std::optional<pc::Ticks> inputMachineTime_;
    int waits_ = 0;
};

}  // namespace testing_support
