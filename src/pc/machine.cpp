#include "pc/machine.h"

namespace pc {

namespace {
constexpr FarPointer biosIret{0xF000, 0xFF53};
constexpr FarPointer biosHardwareInterrupt{0xF000, 0xFF23};
constexpr FarPointer biosDataCom1{0x0040, 0x0000};
constexpr std::uint8_t nonSpecificEndOfInterrupt = 0x20;
}  // namespace

Machine::Machine(const MachineConfig& config)
    : video_(config.columns),
      speaker_([this](std::optional<int> hz) {
          for (auto* o : observers_)
              o->toneChanged(scheduler_.now(), hz);
      }),
      uart_(config.com1 ? std::make_unique<Uart>(
                              [this](bool level) { pic_.setRequestLine(com1Irq, level); })
                        : nullptr),
      scheduler_(*this, uart_.get()),
      processor_(memory_, pic_, scheduler_),
      bus_(scheduler_, processor_, {pic_, speaker_, uart_.get(), com1Base}, observers_),
      biosVideo_(scheduler_, processor_, video_, observers_),
      dos_(scheduler_, processor_, video_, keyboard_, observers_) {
    installBios(config.com1);
    scheduler_.addEventSource(&typeAhead_);
}

// What the BIOS leaves in memory at power-on: its vectors (an IRET for the software
// interrupts, an acknowledging handler for the hardware ones) and COM1's port in its data area.
void Machine::installBios(bool com1) {
    processor_.placeRoutine(
        biosIret, [](void*) {}, nullptr);
    processor_.placeRoutine(
        biosHardwareInterrupt,
        [](void* pic) {
            static_cast<Pic*>(pic)->write(Pic::commandPort, nonSpecificEndOfInterrupt);
        },
        &pic_);
    for (int n = 0; n < 256; ++n) {
        const bool hardware = n >= Pic::vectorBase && n < Pic::vectorBase + 8;
        processor_.setVector(static_cast<std::uint8_t>(n),
                             hardware ? biosHardwareInterrupt : biosIret);
    }
    memory_.setWord(biosDataCom1, com1 ? com1Base : 0);
}

void Machine::attachLine(SerialLine* line) {
    if (uart_) uart_->attach(line);
}

Machine::RunEnd Machine::run(const std::function<void(Machine&)>& program) {
    try {
        scheduler_.runEventsUntil(0);  // what is set up at time 0 is in place before the program
        program(*this);
        // The program's far return lands on the INT 20h at the start of its PSP.
        for (auto* o : observers_)
            o->programEnded(now());
        return RunEnd::programEnded;
    } catch (const Halt& halt) {
        if (halt.reason == RunEnd::fault) faultMessage_ = halt.faultMessage;
        return halt.reason;
    }
}

void Machine::releaseLine() {
    if (uart_) uart_->releaseLine(now());
}

}  // namespace pc
