#include "pc/machine.h"

#include <algorithm>
#include <cstdio>

namespace pc {

namespace {

// Costs in processor clock cycles of what the program does through the machine.
constexpr Ticks portAccessCycles = 12;
constexpr Ticks flagInstructionCycles = 2;
constexpr Ticks serviceCallCycles = 250;
constexpr Ticks characterOutputCycles = 120;
constexpr Ticks interruptEntryCycles = 71;
constexpr Ticks interruptReturnCycles = 44;

constexpr Ticks cycles(Ticks n) {
    return n * ticksPerCpuCycle;
}

constexpr std::uint16_t programSegment = 0x1000;
constexpr FarPointer biosIret{0xF000, 0xFF53};
constexpr FarPointer biosHardwareInterrupt{0xF000, 0xFF23};
constexpr std::uint32_t memoryBytes = 1 << 20;

std::uint32_t linear(FarPointer p) {
    return (std::uint32_t{p.segment} << 4) + p.offset;
}

// Poll kinds, combined with the port or function into one key.
constexpr std::uint32_t portPoll = 0x10000;
constexpr std::uint32_t inputStatusPoll = 0x20000;
static_assert(((inputStatusPoll << 8) >> 8) == inputStatusPoll);

}  // namespace

Machine::Machine(const MachineConfig& config)
    : memory_(memoryBytes), video_(config.columns), speaker_([this](std::optional<int> hz) {
          for (auto* o : observers_)
              o->toneChanged(now_, hz);
      }) {
    // The BIOS's vectors: an IRET for the software interrupts, an acknowledging handler for
    // the hardware ones.
    code_[linear(biosIret)] = {[](void*) {}, nullptr};
    code_[linear(biosHardwareInterrupt)] = {
        [](void* machine) { static_cast<Machine*>(machine)->pic_.write(Pic::commandPort, 0x20); },
        this};
    for (int n = 0; n < 256; ++n) {
        const bool hardware = n >= Pic::vectorBase && n < Pic::vectorBase + 8;
        setVectorInMemory(static_cast<std::uint8_t>(n),
                          hardware ? biosHardwareInterrupt : biosIret);
    }
    const std::uint16_t com1 = config.com1 ? com1Base : 0;
    memory_[0x400] = static_cast<std::uint8_t>(com1);
    memory_[0x401] = static_cast<std::uint8_t>(com1 >> 8);
    if (config.com1) {
        uart_ = std::make_unique<Uart>([this](bool level) { pic_.setRequestLine(com1Irq, level); });
    }
}

void Machine::attachLine(SerialLine* line) {
    if (uart_) uart_->attach(line);
}

// ---------------------------------------------------------------- time and events

Ticks Machine::nextEventTime() const {
    Ticks next = uart_ ? uart_->nextEventTime() : never;
    for (const auto* source : sources_)
        next = std::min(next, source->nextEventTime());
    return next;
}

void Machine::runNextEvent() {
    activity_ = true;
    if (uart_ && uart_->nextEventTime() <= now_) {
        uart_->runEvent(now_);
        return;
    }
    for (auto* source : sources_) {
        if (source->nextEventTime() <= now_) {
            source->runEvent(*this);
            return;
        }
    }
}

void Machine::checkStop() {
    if (stopRequested_) {
        haltReason_ = RunEnd::stopped;
        throw Halt{};
    }
}

void Machine::runEventsUntil(Ticks end) {
    for (Ticks next = nextEventTime(); next <= end; next = nextEventTime()) {
        now_ = std::max(now_, next);
        runNextEvent();
        checkStop();
    }
}

void Machine::service(Ticks cost) {
    activity_ = true;
    elapse(cost);
}

void Machine::elapse(Ticks cost) {
    const Ticks end = now_ + cost;
    runEventsUntil(end);
    now_ = end;
    if (timeSource_) timeSource_->keepUp(now_);
}

void Machine::skipToNextEvent() {
    const Ticks next = nextEventTime();
    if (timeSource_) {
        now_ = std::max(now_, timeSource_->idleUntil(now_, next));
    } else if (next == never) {
        haltReason_ = RunEnd::idleForever;
        throw Halt{};
    } else {
        now_ = std::max(now_, next);
    }
    runEventsUntil(now_);
    checkStop();
}

void Machine::poll(std::uint32_t what) {
    if (quietPolls_ >= 2 && !activity_ && (lastPoll_ >> 8) == what) {
        skipToNextEvent();
        deliverInterrupts();
    }
}

void Machine::notePollResult(std::uint32_t what, std::uint8_t result) {
    const std::uint32_t key = (what << 8) | result;
    quietPolls_ = (!activity_ && key == lastPoll_) ? quietPolls_ + 1 : 1;
    lastPoll_ = key;
    activity_ = false;
}

// ---------------------------------------------------------------- interrupts

void Machine::deliverInterrupts() {
    while (interruptFlag_) {
        const auto irq = pic_.deliverable();
        if (!irq) return;
        pic_.acknowledge(*irq);
        interrupt(static_cast<std::uint8_t>(Pic::vectorBase + *irq));
    }
}

void Machine::interrupt(std::uint8_t vector) {
    service(cycles(interruptEntryCycles));
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    const FarPointer target{
        static_cast<std::uint16_t>(memory_[vector * 4 + 2] | memory_[vector * 4 + 3] << 8),
        static_cast<std::uint16_t>(memory_[vector * 4] | memory_[vector * 4 + 1] << 8)};
    const auto code = code_.find(linear(target));
    if (code == code_.end()) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "interrupt %02Xh went to %04X:%04X, where there is no code", vector,
                      target.segment, target.offset);
        faultMessage_ = text;
        haltReason_ = RunEnd::fault;
        throw Halt{};
    }
    code->second.routine(code->second.context);
    service(cycles(interruptReturnCycles));
    interruptFlag_ = savedFlag;  // IRET restores the flags of the interrupted program
}

void Machine::cli() {
    service(cycles(flagInstructionCycles));
    interruptFlag_ = false;
}

void Machine::sti() {
    service(cycles(flagInstructionCycles));
    interruptFlag_ = true;
    deliverInterrupts();
}

// ---------------------------------------------------------------- processor and bus

std::uint8_t Machine::in(std::uint16_t port) {
    const std::uint32_t what = portPoll | port;
    poll(what);
    elapse(cycles(portAccessCycles));
    std::uint8_t value = 0xFF;
    if (port == Pic::commandPort || port == Pic::maskPort) {
        value = pic_.read(port);
    } else if (speaker_.handles(port)) {
        value = speaker_.read(port);
    } else if (uart_ && port >= com1Base && port < com1Base + Uart::ports) {
        value = uart_->read(now_, static_cast<std::uint16_t>(port - com1Base));
    }
    for (auto* o : observers_)
        o->portRead(now_, port, value);
    notePollResult(what, value);
    deliverInterrupts();
    return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    service(cycles(portAccessCycles));
    for (auto* o : observers_)
        o->portWritten(now_, port, value);
    if (port == Pic::commandPort || port == Pic::maskPort) {
        pic_.write(port, value);
    } else if (speaker_.handles(port)) {
        speaker_.write(port, value);
    } else if (uart_ && port >= com1Base && port < com1Base + Uart::ports) {
        uart_->write(now_, static_cast<std::uint16_t>(port - com1Base), value);
    }
    deliverInterrupts();
}

void Machine::spin(std::uint32_t iterations) {
    activity_ = true;
    // The loop keeps running while interrupts are served, so their time is added to it.
    Ticks remaining = cycles(Ticks{iterations} * cyclesPerSpinIteration);
    for (;;) {
        const Ticks next = nextEventTime();
        if (next > now_ + remaining) {
            now_ += remaining;
            if (timeSource_) timeSource_->keepUp(now_);
            break;
        }
        remaining -= std::max<Ticks>(0, next - now_);
        now_ = std::max(now_, next);
        runNextEvent();
        checkStop();
        deliverInterrupts();
    }
    deliverInterrupts();
}

std::uint16_t Machine::peekWord(std::uint16_t segment, std::uint16_t offset) const {
    const std::uint32_t at = linear({segment, offset}) % memoryBytes;
    return static_cast<std::uint16_t>(memory_[at] | memory_[(at + 1) % memoryBytes] << 8);
}

FarPointer Machine::loadRoutine(Routine routine, void* context) {
    const FarPointer at{programSegment, nextRoutineOffset_};
    nextRoutineOffset_ = static_cast<std::uint16_t>(nextRoutineOffset_ + 0x10);
    code_[linear(at)] = {routine, context};
    return at;
}

void Machine::setVectorInMemory(std::uint8_t number, FarPointer handler) {
    memory_[number * 4] = static_cast<std::uint8_t>(handler.offset);
    memory_[number * 4 + 1] = static_cast<std::uint8_t>(handler.offset >> 8);
    memory_[number * 4 + 2] = static_cast<std::uint8_t>(handler.segment);
    memory_[number * 4 + 3] = static_cast<std::uint8_t>(handler.segment >> 8);
}

// ---------------------------------------------------------------- BIOS video

VideoMode Machine::videoGetMode() {
    service(cycles(serviceCallCycles));
    const VideoMode mode{video_.mode(), static_cast<std::uint8_t>(video_.columns()), 0};
    deliverInterrupts();
    return mode;
}

void Machine::videoSetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    service(cycles(serviceCallCycles));
    video_.setCursor(page, row, column);
    deliverInterrupts();
}

CursorPosition Machine::videoGetCursor(std::uint8_t page) {
    service(cycles(serviceCallCycles));
    const CursorPosition at = video_.cursor(page);
    deliverInterrupts();
    return at;
}

void Machine::videoScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                            std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    service(cycles(serviceCallCycles));
    video_.scrollUp(lines, attribute, top, left, bottom, right);
    for (auto* o : observers_)
        o->scrolled(now_, top, bottom);
    deliverInterrupts();
}

void Machine::videoWriteCharAttr(std::uint8_t character, std::uint8_t attribute, std::uint8_t page,
                                 std::uint16_t count) {
    service(cycles(serviceCallCycles));
    if (page == 0) {
        const CursorPosition at = video_.cursor(0);
        for (auto* o : observers_)
            o->characterWritten(now_, at.row, at.column, character);
    }
    video_.writeCharAttr(page, character, attribute, count);
    deliverInterrupts();
}

// ---------------------------------------------------------------- DOS

void Machine::dosPrintString(std::string_view text) {
    service(cycles(serviceCallCycles));
    for (const char c : text) {
        if (c == '$') break;
        service(cycles(characterOutputCycles));
        if (c == '\t') {  // the console expands tabs to the next multiple of eight columns
            do
                video_.teletype(' ');
            while (video_.cursor(0).column % 8 != 0);
        } else {
            video_.teletype(static_cast<std::uint8_t>(c));
        }
    }
    deliverInterrupts();
}

std::uint8_t Machine::dosInputStatus() {
    poll(inputStatusPoll);
    elapse(cycles(serviceCallCycles));
    const std::uint8_t status = (pendingScanCode_ || keyboard_.hasKey()) ? 0xFF : 0x00;
    notePollResult(inputStatusPoll, status);
    deliverInterrupts();
    return status;
}

void Machine::waitForKey() {
    while (!pendingScanCode_ && !keyboard_.hasKey()) {
        skipToNextEvent();
        deliverInterrupts();
    }
}

std::uint8_t Machine::readKeyByte() {
    service(cycles(serviceCallCycles));
    waitForKey();
    std::uint8_t byte;
    if (pendingScanCode_) {
        byte = *pendingScanCode_;
        pendingScanCode_.reset();
    } else {
        const Key key = *keyboard_.take();
        byte = key.character;
        if (byte == 0) pendingScanCode_ = key.scanCode;
    }
    deliverInterrupts();
    return byte;
}

std::uint8_t Machine::dosReadNoEcho() {
    return readKeyByte();
}

std::uint8_t Machine::dosReadDirect() {
    return readKeyByte();
}

std::uint8_t Machine::dosFlushAndRead(std::uint8_t function) {
    service(cycles(serviceCallCycles));
    keyboard_.flush();
    pendingScanCode_.reset();
    if (function == 0x07 || function == 0x08 || function == 0x01) return readKeyByte();
    return 0;
}

void Machine::dosSetVector(std::uint8_t number, FarPointer handler) {
    service(cycles(serviceCallCycles));
    setVectorInMemory(number, handler);
    deliverInterrupts();
}

FarPointer Machine::dosGetVector(std::uint8_t number) {
    service(cycles(serviceCallCycles));
    const FarPointer p{
        static_cast<std::uint16_t>(memory_[number * 4 + 2] | memory_[number * 4 + 3] << 8),
        static_cast<std::uint16_t>(memory_[number * 4] | memory_[number * 4 + 1] << 8)};
    deliverInterrupts();
    return p;
}

// ---------------------------------------------------------------- running

Machine::RunEnd Machine::run(const std::function<void(Machine&)>& program) {
    try {
        runEventsUntil(0);  // what is set up at time 0 is in place before the program starts
        program(*this);
        // The program's far return lands on the INT 20h at the start of its PSP.
        for (auto* o : observers_)
            o->programEnded(now_);
        return RunEnd::programEnded;
    } catch (const Halt&) {
        return haltReason_;
    }
}

void Machine::releaseLine() {
    if (uart_) uart_->releaseLine(now_);
}

}  // namespace pc
