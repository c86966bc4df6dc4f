#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/serial_line.h"
#include "pc/speaker.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {

struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// Code placed in the machine's memory: an interrupt routine with the data it works on.
using Routine = void (*)(void* context);

struct VideoMode {
    std::uint8_t mode = 3;
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
};

// Told of what happens inside the machine, for the log and the host.
class MachineObserver {
  public:
    virtual ~MachineObserver() = default;
    virtual void portRead(Ticks, std::uint16_t /*port*/, std::uint8_t /*value*/) {}
    virtual void portWritten(Ticks, std::uint16_t /*port*/, std::uint8_t /*value*/) {}
    virtual void toneChanged(Ticks, std::optional<int> /*hz*/) {}
    virtual void programEnded(Ticks) {}
    // INT 10h 09h wrote a character on the shown page; the window scrolled up.
    virtual void characterWritten(Ticks, std::uint8_t /*row*/, std::uint8_t /*column*/,
                                  std::uint8_t /*character*/) {}
    virtual void scrolled(Ticks, std::uint8_t /*top*/, std::uint8_t /*bottom*/) {}
};

// The host's clock, for interactive runs: the machine keeps pace with it instead of running
// as fast as it can, and sleeps on it when the program only waits.
class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Machine time has reached `now`: wait if it runs ahead of the host.
    virtual void keepUp(Ticks now) = 0;
    // Nothing is due before `next` (never: no timer at all): sleep until then or until the host
    // has input. Gives the machine time to go on from, at most `next`.
    virtual Ticks idleUntil(Ticks now, Ticks next) = 0;
};

// Something outside the machine that acts on it at times of its own: a scenario, a device.
class EventSource {
  public:
    virtual ~EventSource() = default;
    virtual Ticks nextEventTime() const = 0;
    virtual void runEvent(class Machine& machine) = 0;  // the event due at machine.now()
};

struct MachineConfig {
    int columns = 80;
    bool com1 = true;
};

// The PC the program runs on. The program calls the services below as it would execute IN,
// OUT, CLI, STI, INT 10h and INT 21h; each is a boundary at which time passes, due events run
// and interrupts are delivered. Time is virtual: a run is deterministic.
class Machine {
  public:
    static constexpr std::uint16_t com1Base = 0x3F8;
    static constexpr int com1Irq = 4;

    enum class RunEnd { programEnded, stopped, idleForever, fault };

    explicit Machine(const MachineConfig& config = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- The processor and the bus
    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);
    void cli();
    void sti();
    bool interruptFlag() const { return interruptFlag_; }
    void spin(std::uint32_t iterations);  // a counted busy loop of that many iterations
    std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) const;
    FarPointer loadRoutine(Routine routine, void* context);

    // --- BIOS video, INT 10h
    VideoMode videoGetMode();                                                       // 0Fh
    void videoSetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);  // 02h
    CursorPosition videoGetCursor(std::uint8_t page);                               // 03h
    void videoScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                       std::uint8_t left, std::uint8_t bottom, std::uint8_t right);  // 06h
    void videoWriteCharAttr(std::uint8_t character, std::uint8_t attribute, std::uint8_t page,
                            std::uint16_t count);  // 09h

    // --- DOS, INT 21h
    void dosPrintString(std::string_view text);                  // 09h: up to the first "$"
    std::uint8_t dosInputStatus();                               // 0Bh: FFh when a key waits
    std::uint8_t dosReadNoEcho();                                // 08h
    std::uint8_t dosReadDirect();                                // 07h
    std::uint8_t dosFlushAndRead(std::uint8_t function);         // 0Ch with 07h or 08h
    void dosSetVector(std::uint8_t number, FarPointer handler);  // 25h
    FarPointer dosGetVector(std::uint8_t number);                // 35h

    // --- The machine's side
    RunEnd run(const std::function<void(Machine&)>& program);
    void stop() { stopRequested_ = true; }  // from an event: the machine halts there
    void releaseLine();                     // all line outputs off, as at power-off

    Ticks now() const { return now_; }
    Video& video() { return video_; }
    const Video& video() const { return video_; }
    Keyboard& keyboard() { return keyboard_; }
    Pic& pic() { return pic_; }
    Speaker& speaker() { return speaker_; }
    Uart* uart() { return uart_.get(); }  // null without COM1
    void attachLine(SerialLine* line);
    void addEventSource(EventSource* source) { sources_.push_back(source); }
    void addObserver(MachineObserver* observer) { observers_.push_back(observer); }
    void setTimeSource(TimeSource* source) { timeSource_ = source; }
    const std::string& faultMessage() const { return faultMessage_; }

  private:
    struct Halt {};  // unwinds the program when the machine stops
    struct LoadedRoutine {
        Routine routine;
        void* context;
    };

    void service(Ticks cost);  // an ordinary service call or instruction: time passes
    void elapse(Ticks cost);   // time passes and due events run, without counting as activity
    void poll(std::uint32_t what);
    void notePollResult(std::uint32_t what, std::uint8_t result);
    void skipToNextEvent();
    void runEventsUntil(Ticks end);
    Ticks nextEventTime() const;
    void runNextEvent();
    void deliverInterrupts();
    void interrupt(std::uint8_t vector);
    void waitForKey();
    std::uint8_t readKeyByte();
    void setVectorInMemory(std::uint8_t number, FarPointer handler);
    void checkStop();

    Ticks now_ = 0;
    bool interruptFlag_ = true;
    std::vector<std::uint8_t> memory_;
    std::map<std::uint32_t, LoadedRoutine> code_;
    std::uint16_t nextRoutineOffset_ = 0x0100;
    Video video_;
    Keyboard keyboard_;
    Pic pic_;
    Speaker speaker_;
    std::unique_ptr<Uart> uart_;
    std::optional<std::uint8_t> pendingScanCode_;  // DOS gives an extended key in two reads
    std::vector<EventSource*> sources_;
    std::vector<MachineObserver*> observers_;
    TimeSource* timeSource_ = nullptr;
    bool stopRequested_ = false;
    RunEnd haltReason_ = RunEnd::stopped;
    std::string faultMessage_;
    // Polling detection: the same read giving the same answer with nothing else in between
    // means the program waits for an event, so time may jump to the next one.
    std::uint32_t lastPoll_ = 0xFFFFFFFF;
    int quietPolls_ = 0;
    bool activity_ = true;
};

}  // namespace pc
