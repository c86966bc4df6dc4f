#include "safety/keying_registry.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "safety/crash_handlers.h"

namespace safety {

namespace {

// Fixed slots that a signal handler can read without locks or allocation: a back end is
// published once its registration is complete and withdrawn before it goes away.
constexpr int slotCount = 16;
std::atomic<const KeyingRegistration*> slots[slotCount];
static_assert(std::atomic<const KeyingRegistration*>::is_always_lock_free);

std::atomic_flag releasedAtCrash = ATOMIC_FLAG_INIT;

}  // namespace

KeyingRegistration::KeyingRegistration(CrashRelease atCrash, const void* context,
                                       std::function<void()> atEnd)
    : atCrash_(atCrash), context_(context), atEnd_(std::move(atEnd)), slot_(-1) {
    installCrashHandlers();
    for (int i = 0; i < slotCount && slot_ < 0; ++i) {
        const KeyingRegistration* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, this)) slot_ = i;
    }
    if (slot_ < 0) throw std::length_error("more transmitters than the keying registry holds");
}

KeyingRegistration::~KeyingRegistration() {
    slots[slot_].store(nullptr);
}

void releaseAll() {
    for (const auto& slot : slots) {
        if (const KeyingRegistration* registration = slot.load()) registration->releaseAtEnd();
    }
}

void releaseAllAtCrash() noexcept {
    if (releasedAtCrash.test_and_set()) return;
    for (const auto& slot : slots) {
        if (const KeyingRegistration* registration = slot.load()) registration->releaseAtCrash();
    }
}

}  // namespace safety
