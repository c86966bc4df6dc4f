#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"
#include "pc/uart_registers.h"

namespace pc {

// Modem status inputs as the device on the line drives them.
struct ModemInputs {
    bool dsr = true;
    bool cts = false;
    bool dcd = false;
    bool ri = false;
};

// The 8250 UART of the serial adapter. Characters are timed at the programmed rate with the
// frame's real length; every change of state ends in updateInterrupt(), so the interrupt
// output always follows the registers.
class Uart {
  public:
    static constexpr std::uint16_t ports = uartRegister::count;

    explicit Uart(std::function<void(bool)> interruptPin);

    void attach(SerialLine* line) { lines_.push_back(line); }

    std::uint8_t read(Ticks now, std::uint16_t offset);
    void write(Ticks now, std::uint16_t offset, std::uint8_t value);

    // The line side: a character complete in the receiver at `now`, with any of the LSR error
    // bits (overrun, parity, framing, break) that the line gives it.
    void receive(Ticks now, std::uint8_t character, std::uint8_t errorBits);
    void setModemInputs(const ModemInputs& inputs);
    // The inputs as they stand when the machine is switched on: no change is noted.
    void presetModemInputs(const ModemInputs& inputs) { inputs_ = inputs; }

    // While a line's transmitter is still busy when the frame time is up, the shift register
    // waits and asks again this much later.
    static constexpr Ticks linePollTicks = ticksPerSecond / 1000;

    Ticks nextEventTime() const { return shiftBusy_ ? shiftEnds_ : never; }
    void runEvent(Ticks now);  // the character in the shift register has left the line

    // Every output to the line inactive, as when the machine is switched off.
    void releaseLine(Ticks now);

    // Hidden and visible state, for tests and the host's panel.
    std::uint8_t modemControl() const { return regs_.mcr; }
    std::uint8_t lineControl() const { return regs_.lcr; }
    std::uint16_t divisor() const { return static_cast<std::uint16_t>(regs_.dlm << 8 | regs_.dll); }
    std::uint8_t interruptEnable() const { return regs_.ier; }
    bool interruptOutput() const { return interruptOutput_; }
    LineSettings settings() const;
    const ModemInputs& modemInputs() const { return inputs_; }
    std::uint64_t receivedCharacters() const { return receivedCharacters_; }

  private:
    // The register file, by offset from the port base.
    struct Registers {
        std::uint8_t rbr = 0;                   // 0 read: receiver buffer
        std::uint8_t thr = 0;                   // 0 write: transmit holding
        std::uint8_t dll = 0x0C;                // 0 with DLAB: divisor low (the BIOS's 9600 baud)
        std::uint8_t ier = 0;                   // 1: the ier:: sources
        std::uint8_t dlm = 0;                   // 1 with DLAB: divisor high
        std::uint8_t lcr = lcr::eightDataBits;  // 3: frame, break, DLAB (lcr::)
        std::uint8_t mcr = 0;                   // 4: the mcr:: outputs
        std::uint8_t lsr = lsr::holdingEmpty | lsr::transmitterEmpty;  // 5
        std::uint8_t msrDeltas = 0;  // 6, low nibble: the msr:: deltas
        std::uint8_t scr = 0;        // 7: scratch
    };

    std::uint8_t interruptIdentification() const;
    std::uint8_t modemStatusLines() const;  // MSR high nibble as the inputs stand now
    void setModemControl(Ticks now, std::uint8_t value);
    void setLineControl(Ticks now, std::uint8_t value);
    void updateLineOutputs(Ticks now);
    void startShift(Ticks now, std::uint8_t character);
    bool linesIdle(Ticks now) const;
    void latchReceived(Ticks now, std::uint8_t character, std::uint8_t errorBits);
    void noteModemStatusChange(std::uint8_t before);
    void updateInterrupt();

    Registers regs_;
    ModemInputs inputs_;
    // Hidden transmitter state: the shift register and when its character has left the line.
    bool shiftBusy_ = false;
    std::uint8_t shiftCharacter_ = 0;
    Ticks shiftEnds_ = 0;
    bool holdingEmptyInterrupt_ = false;  // THRE interrupt pending until IIR read or THR write
    bool interruptOutput_ = false;
    bool lineDtr_ = false, lineRts_ = false, lineBreak_ = false;
    std::uint64_t receivedCharacters_ = 0;
    bool settingsReported_ = false;
    LineSettings reportedSettings_{};
    std::function<void(bool)> interruptPin_;
    std::vector<SerialLine*> lines_;
};

}  // namespace pc
