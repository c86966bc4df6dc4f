#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine_observer.h"
#include "pc/memory.h"

namespace pc {

class Keyboard;
class Processor;
class Scheduler;
class Video;

// The DOS services, INT 21h, that the program calls: console text, the keyboard through the
// BIOS key buffer, and the interrupt vectors. Each costs a service call's time and ends at a
// service boundary; a read waits for its key.
class Dos {
  public:
    Dos(Scheduler& scheduler, Processor& processor, Video& video, Keyboard& keyboard,
        const MachineObservers& observers)
        : scheduler_(scheduler),
          processor_(processor),
          video_(video),
          keyboard_(keyboard),
          observers_(observers) {}

    void printString(std::string_view text);                  // 09h: up to the first "$"
    std::uint8_t inputStatus();                               // 0Bh: FFh when a key waits
    std::uint8_t readNoEcho();                                // 08h
    std::uint8_t readDirect();                                // 07h
    std::uint8_t flushAndRead(std::uint8_t function);         // 0Ch with 07h or 08h
    void setVector(std::uint8_t number, FarPointer handler);  // 25h
    FarPointer getVector(std::uint8_t number);                // 35h

  private:
    bool keyWaiting() const;
    std::uint8_t readKeyByte();

    Scheduler& scheduler_;
    Processor& processor_;
    Video& video_;
    Keyboard& keyboard_;
    const MachineObservers& observers_;
    std::optional<std::uint8_t> pendingScanCode_;  // an extended key comes in two reads
};

}  // namespace pc
