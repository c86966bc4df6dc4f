/*
 * Runs flag instructions, busy loops and interrupt routines against the scheduler's clock.
 * Routines are host functions filed by linear address; an interrupt reads its vector from memory
 * and looks that address up. A routine that sets the flag again can itself be interrupted, so
 * delivery may nest.
 */
#include "pc/processor.h"

#include <cstdio>

#include "pc/halt.h"
#include "pc/pic.h"
#include "pc/scheduler.h"
#include "pc/service_costs.h"

namespace pc {

namespace {
constexpr std::uint16_t programSegment = 0x1000;
}  // namespace

void Processor::cli() {
    scheduler_.service(cycles(flagInstructionCycles));
    interruptFlag_ = false;
}

void Processor::sti() {
    scheduler_.service(cycles(flagInstructionCycles));
    interruptFlag_ = true;
    deliverInterrupts();
}

void Processor::spin(std::uint32_t iterations) {
    scheduler_.noteActivity();
    // The loop keeps running while interrupts are served, so their time is added to it.
    Ticks remaining = cycles(Ticks{iterations} * cyclesPerSpinIteration);
    // Only the time up to each event comes off `remaining`; a handler's own cycles move the clock
    // but leave this count alone.
    while (scheduler_.runNextEventWithin(remaining))
        deliverInterrupts();
    deliverInterrupts();
}

FarPointer Processor::loadRoutine(Routine routine, void* context) {
    const FarPointer at{programSegment, nextRoutineOffset_};
    // Slots lie 10h apart: the first routine is at 1000:0100, the next at 1000:0110.
    nextRoutineOffset_ = static_cast<std::uint16_t>(nextRoutineOffset_ + 0x10);
    placeRoutine(at, routine, context);
    return at;
}

void Processor::placeRoutine(FarPointer at, Routine routine, void* context) {
    // Far pointers to the same byte share one entry, and a later placement replaces the earlier.
    code_[linearAddress(at)] = {routine, context};
}

void* Processor::contextOf(FarPointer at, Routine routine) const {
    const auto code = code_.find(linearAddress(at));
    return code != code_.end() && code->second.routine == routine ? code->second.context : nullptr;
}

void Processor::deliverPending() {
    // The PIC is asked again after each routine. One that returns without an EOI stays in service
    // and blocks its own level and those below, which ends the loop unless a higher request
    // stands.
    while (interruptFlag_) {
        const auto irq = pic_.deliverable();
        if (!irq) return;
        pic_.acknowledge(*irq);
        interrupt(static_cast<std::uint8_t>(Pic::vectorBase + *irq));
    }
}

void Processor::idleToNextEvent() {
    scheduler_.skipToNextEvent();
    deliverInterrupts();
}

void Processor::interrupt(std::uint8_t number) {
    scheduler_.service(cycles(interruptEntryCycles));
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    const FarPointer target = vector(number);
    const auto code = code_.find(linearAddress(target));
    if (code == code_.end()) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "interrupt %02Xh went to %04X:%04X, where there is no code", number,
                      target.segment, target.offset);
        throw Halt{RunEnd::fault, text};
    }
    code->second.routine(code->second.context);
    scheduler_.service(cycles(interruptReturnCycles));
    interruptFlag_ = savedFlag;  // IRET restores the flags of the interrupted program
}

}  // namespace pc
