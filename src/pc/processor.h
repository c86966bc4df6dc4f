#pragma once
#include <cstdint>
#include <map>

#include "pc/memory.h"
#include "pc/pic.h"

namespace pc {

class Scheduler;

// Code placed in the machine's memory: an interrupt routine with the data it works on.
using Routine = void (*)(void* context);

// The 8088 as the program uses it: the interrupt flag, the vector table in memory and the
// routines the vectors lead to, counted busy loops. Interrupts are taken at service boundaries,
// as the processor takes them between instructions: entering one clears the flag and calls the
// routine its vector names; the return (IRET) restores the flag of the interrupted program.
class Processor {
  public:
    Processor(Memory& memory, Pic& pic, Scheduler& scheduler)
        : memory_(memory), pic_(pic), scheduler_(scheduler) {}
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    bool interruptFlag() const { return interruptFlag_; }
    void cli();
    void sti();
    void spin(std::uint32_t iterations);  // a counted busy loop of that many iterations

    // A routine of the program's, placed after the last one in its segment.
    FarPointer loadRoutine(Routine routine, void* context);
    // A routine at a fixed address (the BIOS's).
    void placeRoutine(FarPointer at, Routine routine, void* context);
    // The data of the routine at `at` when that routine is `routine`, else null.
    void* contextOf(FarPointer at, Routine routine) const;

    FarPointer vector(std::uint8_t number) const { return readVector(memory_, number); }
    void setVector(std::uint8_t number, FarPointer handler) {
        writeVector(memory_, number, handler);
    }

    // A service boundary: every interrupt that the flag and the PIC let through is taken.
    void deliverInterrupts() {
        if (interruptFlag_ && pic_.requesting()) deliverPending();
    }
    // The program waits with nothing to do: time goes to the next event, then interrupts are
    // taken.
    void idleToNextEvent();

  private:
    struct LoadedRoutine {
        Routine routine;
        void* context;
    };

    void deliverPending();
    void interrupt(std::uint8_t number);

    Memory& memory_;
    Pic& pic_;
    Scheduler& scheduler_;
    bool interruptFlag_ = true;
    std::map<std::uint32_t, LoadedRoutine> code_;
    std::uint16_t nextRoutineOffset_ = 0x0100;
};

}  // namespace pc
