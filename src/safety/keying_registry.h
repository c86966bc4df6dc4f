#pragma once
#include <functional>

#include "safety/guardian.h"

namespace safety {

// How a back end lets go of its transmitter at a crash: called from a signal handler, so it
// may make system calls and nothing else.
using CrashRelease = void (*)(const void* context) noexcept;

// A back end that can key a transmitter (a serial port's RTS and break, a PTT line, a CAT link),
// registered for the life of this object. Every ending of the program releases every registered
// back end: the end of a run through releaseAll(), which calls `atEnd`; a crash (a fatal signal
// or std::terminate) through `atCrash(context)`; any other ending, SIGKILL included, and a
// stall while keyed through the keying guardian, when one runs and `guardian` says how.
// Registering installs the crash handlers.
class KeyingRegistration {
  public:
    KeyingRegistration(CrashRelease atCrash, const void* context, std::function<void()> atEnd,
                       const GuardianRelease& guardian = {});
    ~KeyingRegistration();
    KeyingRegistration(const KeyingRegistration&) = delete;
    KeyingRegistration& operator=(const KeyingRegistration&) = delete;

    void releaseAtCrash() const noexcept { atCrash_(context_); }
    void releaseAtEnd() const { atEnd_(); }
    // Said before the transmitter is keyed and after it is released, so that the guardian
    // knows what it may have to release.
    void setKeyed(bool keyed) const;

  private:
    CrashRelease atCrash_;
    const void* context_;
    std::function<void()> atEnd_;
    int slot_;
};

// Releases every registered back end, in the order they registered: the end of a run, whether
// the program ended, the script stopped it, a stop signal came or the machine faulted.
void releaseAll();

// The crash path: every registered back end's crash release, once however often it is called.
// Async-signal-safe.
void releaseAllAtCrash() noexcept;

}  // namespace safety
