/*
 * Keeps the registered back ends in a fixed table of atomic pointers and tells the guardian about
 * each change by message. A registration takes a free slot, then sends an `add` if it has a
 * guardian release. The slot number names it in every later message. releaseAll() and
 * releaseAllAtCrash() walk the same table and call back into whatever they find there.
 */
#include "safety/keying_registry.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "safety/crash_handlers.h"
#include "safety/guardian_protocol.h"

namespace safety {

namespace {

// Fixed slots that a signal handler can read without locks or allocation: a back end is
// published once its registration is complete and withdrawn before it goes away.
constexpr int slotCount = 16;
std::atomic<const KeyingRegistration*> slots[slotCount];
// A lock inside the atomic could be held by the very thread the signal interrupted.
static_assert(std::atomic<const KeyingRegistration*>::is_always_lock_free);

// Never cleared, so a second crash, even one during the release, finds it set.
std::atomic_flag releasedAtCrash = ATOMIC_FLAG_INIT;

}  // namespace

KeyingRegistration::KeyingRegistration(CrashRelease atCrash, const void* context,
                                       std::function<void()> atEnd, const GuardianRelease& guardian)
    : atCrash_(atCrash), context_(context), atEnd_(std::move(atEnd)), slot_(-1) {
    installCrashHandlers();
    for (int i = 0; i < slotCount && slot_ < 0; ++i) {
        // Set afresh each round, because a failed exchange writes the slot's occupant into it.
        const KeyingRegistration* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, this)) slot_ = i;
    }
    if (slot_ < 0) throw std::length_error("more transmitters than the keying registry holds");
    if (guardian.kind == GuardianRelease::Kind::none) return;
    guardian_protocol::Message message{.type = guardian_protocol::Type::add,
                                       .slot = static_cast<std::uint8_t>(slot_),
                                       .kind = static_cast<std::uint8_t>(guardian.kind),
                                       .modemBits = guardian.modemBits,
                                       .model = guardian.model,
                                       .baud = guardian.baud};
    const std::string& address = guardian.address;
    // Copies at most 239 of the 240 bytes, so the zeroed array still ends in a null.
    std::copy_n(address.begin(), std::min(address.size(), sizeof message.address - 1),
                message.address);
    if (guardian.before) {
        message.hasBefore = true;
        message.before = *guardian.before;
    }
    guardian_protocol::tellGuardian(message, guardian.descriptor);
}

KeyingRegistration::~KeyingRegistration() {
    // Sent while the slot is still taken: a new registration there cannot get its `add` in ahead
    // of this `drop`.
    guardian_protocol::tellGuardian(
        {.type = guardian_protocol::Type::drop, .slot = static_cast<std::uint8_t>(slot_)});
    slots[slot_].store(nullptr);
}

void KeyingRegistration::setKeyed(bool keyed) const {
    guardian_protocol::tellGuardian(
        {.type = keyed ? guardian_protocol::Type::keyed : guardian_protocol::Type::released,
         .slot = static_cast<std::uint8_t>(slot_)});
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
