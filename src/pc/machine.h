#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/keyboard.h"
#include "pc/machine_observer.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/processor.h"
#include "pc/scheduler.h"
#include "pc/serial_line.h"
#include "pc/speaker.h"
#include "pc/type_ahead.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {

struct MachineConfig {
    int columns = 80;
    bool com1 = true;
};

// The PC the program runs on: the board that owns the parts and wires them together. The
// program executes IN, OUT, CLI, STI and counted loops on it, and calls the BIOS video
// services (INT 10h, biosVideo()) and DOS (INT 21h, dos()); each is a boundary at which time
// passes, due events run and interrupts are delivered. Time is virtual: a run is deterministic.
class Machine {
  public:
    static constexpr std::uint16_t com1Base = 0x3F8;
    static constexpr int com1Irq = 4;

    using RunEnd = pc::RunEnd;

    explicit Machine(const MachineConfig& config = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- What the program executes
    std::uint8_t in(std::uint16_t port) { return bus_.in(port); }
    void out(std::uint16_t port, std::uint8_t value) { bus_.out(port, value); }
    void cli() { processor_.cli(); }
    void sti() { processor_.sti(); }
    bool interruptFlag() const { return processor_.interruptFlag(); }
    void spin(std::uint32_t iterations) { processor_.spin(iterations); }
    std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) const {
        return memory_.word({segment, offset});
    }
    FarPointer loadRoutine(Routine routine, void* context) {
        return processor_.loadRoutine(routine, context);
    }
    BiosVideo& biosVideo() { return biosVideo_; }  // INT 10h
    Dos& dos() { return dos_; }                    // INT 21h

    // --- The machine's side
    RunEnd run(const std::function<void(Machine&)>& program);
    void stop() { scheduler_.requestStop(); }  // from an event: the machine halts there
    void releaseLine();                        // all line outputs off, as at power-off

    Ticks now() const { return scheduler_.now(); }
    Video& video() { return video_; }
    const Video& video() const { return video_; }
    Keyboard& keyboard() { return keyboard_; }
    // The typist: keys typed together, fed to the BIOS buffer as it has room.
    TypeAhead& typeAhead() { return typeAhead_; }
    void type(std::span<const Key> keys) { typeAhead_.type(now(), keys); }
    void typeInOrder(std::span<const Key> keys) { typeAhead_.typeInOrder(now(), keys); }
    Pic& pic() { return pic_; }
    Speaker& speaker() { return speaker_; }
    Uart* uart() { return uart_.get(); }  // null without COM1
    Memory& memory() { return memory_; }
    void attachLine(SerialLine* line);
    void addEventSource(EventSource* source) { scheduler_.addEventSource(source); }
    void addObserver(MachineObserver* observer) { observers_.push_back(observer); }
    void setTimeSource(TimeSource* source) { scheduler_.setTimeSource(source); }
    const std::string& faultMessage() const { return faultMessage_; }
    // The data of the routine that interrupt vector `number` leads to, when it is `routine`,
    // else null: for tests and fuzzers that look at a handler's state from outside.
    void* handlerContext(std::uint8_t number, Routine routine) const {
        return processor_.contextOf(processor_.vector(number), routine);
    }

  private:
    void installBios(bool com1);

    Memory memory_;
    Video video_;
    Keyboard keyboard_;
    Pic pic_;
    MachineObservers observers_;
    TypeAhead typeAhead_{keyboard_, observers_};
    Speaker speaker_;
    std::unique_ptr<Uart> uart_;
    Scheduler scheduler_;
    Processor processor_;
    PortBus bus_;
    BiosVideo biosVideo_;
    Dos dos_;
    std::string faultMessage_;
};

}  // namespace pc
