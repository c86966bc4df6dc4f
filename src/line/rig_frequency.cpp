/*
 * Opens a rig, reads its frequency once in the constructor, then keeps reading it on a thread that
 * the first hertz() starts. The atomic hertz_ carries the value to callers, while mutex_ guards
 * only stop_. Once the thread runs, it alone uses rig_ until the destructor has joined it.
 */
#include "line/rig_frequency.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "line/cat_advice.h"
#include "line/hamlib_library.h"
#include "pc/user_error.h"

namespace line {

RigFrequency::RigFrequency(int model, std::string device, std::optional<int> baud,
                           std::string option)
    : library_(&hamlib()) {
    rig_ = library_->init(static_cast<rig_model_t>(model));
    if (!rig_) throw pc::UserError(option + ": no such rig model (rigctl -l lists them)");
    // Reading the frequency keys nothing: the port's RTS is held down as for a CAT PTT.
    pointRigAt(rig_, device, baud);
    // A rig that stops answering holds a reading, and the program's end, about a second, not
    // the twenty of Hamlib's own timeout and retries.
    rig_->state.rigport.timeout = 1000;
    rig_->state.rigport.retry = 0;
    const int result = openRig(*library_, rig_);
    const auto problem = [&](const std::string& what, int code) {
        return withAdvice(option + ": " + what + library_->error(code),
                          catOpenAdvice(model, device, code));
    };
    // The destructor does not run for a constructor that throws, so each failure below frees the
    // rig itself, after its message is built.
    if (result != RIG_OK) {
        const std::string message = problem("", result);
        library_->cleanup(rig_);
        throw pc::UserError(message);
    }
    freq_t frequency = 0;
    const int asked = library_->getFreq(rig_, RIG_VFO_CURR, &frequency);
    if (asked != RIG_OK) {
        const std::string message = problem("the frequency cannot be read: ", asked);
        library_->close(rig_);
        library_->cleanup(rig_);
        throw pc::UserError(message);
    }
    hertz_ = std::llround(frequency);
}

RigFrequency::~RigFrequency() {
    {
        // Set under the lock, or the change could fall between poll()'s test and its wait, and the
        // notification would be lost.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
    library_->close(rig_);
    library_->cleanup(rig_);
}

std::optional<std::int64_t> RigFrequency::hertz() {
    // Tested without a lock: calls must not overlap.
    if (!thread_.joinable()) thread_ = std::thread([this] { poll(); });
    const std::int64_t hz = hertz_;
    return hz > 0 ? std::optional(hz) : std::nullopt;
}

std::optional<std::int64_t> RigFrequency::read() {
    freq_t frequency = 0;
    if (library_->getFreq(rig_, RIG_VFO_CURR, &frequency) != RIG_OK) return std::nullopt;
    return std::llround(frequency);
}

void RigFrequency::poll() {
    std::unique_lock lock(mutex_);
    // False when the second has passed, true once stop_ is set, which ends the loop without
    // another reading.
    while (!stopped_.wait_for(lock, pollInterval, [this] { return stop_; })) {
        // Unlocked during the exchange, so that hertz_ is refreshed without holding up the setting
        // of stop_.
        lock.unlock();
        hertz_ = read().value_or(0);
        lock.lock();
    }
}

}  // namespace line
