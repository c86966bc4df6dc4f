#pragma once
#include <cstdint>

// The 8250's registers: their offsets from the port base and every bit of them, named once for
// the chip, the devices on its line and the program that drives it.
namespace pc {

namespace uartRegister {
inline constexpr std::uint16_t rbr = 0;  // read: receiver buffer
inline constexpr std::uint16_t thr = 0;  // write: transmit holding
inline constexpr std::uint16_t dll = 0;  // with DLAB: divisor latch, low byte
inline constexpr std::uint16_t ier = 1;  // interrupt enable
inline constexpr std::uint16_t dlm = 1;  // with DLAB: divisor latch, high byte
inline constexpr std::uint16_t iir = 2;  // read: interrupt identification
inline constexpr std::uint16_t lcr = 3;  // line control
inline constexpr std::uint16_t mcr = 4;  // modem control
inline constexpr std::uint16_t lsr = 5;  // read: line status
inline constexpr std::uint16_t msr = 6;  // read: modem status
inline constexpr std::uint16_t scr = 7;  // scratch
inline constexpr std::uint16_t count = 8;
}  // namespace uartRegister

// Interrupt enable: which conditions may raise the interrupt output. Bits 4-7 read 0.
namespace ier {
inline constexpr std::uint8_t receivedData = 0x01;  // a byte waits in RBR
inline constexpr std::uint8_t holdingEmpty = 0x02;  // THR has become empty
inline constexpr std::uint8_t lineStatus = 0x04;    // an error or break is in LSR
inline constexpr std::uint8_t modemStatus = 0x08;   // a delta bit is set in MSR
inline constexpr std::uint8_t implemented = 0x0F;
}  // namespace ier

// Interrupt identification: bit 0 clear while an interrupt is pending, bits 1-2 say which one,
// highest priority first. Bits 3-7 read 0.
namespace iir {
inline constexpr std::uint8_t noInterruptPending = 0x01;
inline constexpr std::uint8_t lineStatus = 0x06;    // cleared by reading LSR
inline constexpr std::uint8_t receivedData = 0x04;  // cleared by reading RBR
inline constexpr std::uint8_t holdingEmpty = 0x02;  // cleared by reading IIR or writing THR
inline constexpr std::uint8_t modemStatus = 0x00;   // cleared by reading MSR
}  // namespace iir

// Line control: the frame, the break and the divisor latch access.
namespace lcr {
inline constexpr std::uint8_t wordLength = 0x03;  // the data bits of a character, less 5:
inline constexpr std::uint8_t fiveDataBits = 0x00;
inline constexpr std::uint8_t sixDataBits = 0x01;
inline constexpr std::uint8_t sevenDataBits = 0x02;
inline constexpr std::uint8_t eightDataBits = 0x03;
inline constexpr std::uint8_t stopBits = 0x04;      // 1.5 stop bits with 5 data bits, else 2
inline constexpr std::uint8_t parityEnable = 0x08;  // a parity bit is sent and checked
inline constexpr std::uint8_t evenParity = 0x10;    // even, else odd
inline constexpr std::uint8_t stickParity =
    0x20;  // the parity bit is fixed: space if even, else mark
inline constexpr std::uint8_t breakControl = 0x40;  // the serial output is held at space
inline constexpr std::uint8_t dlab = 0x80;          // offsets 0 and 1 reach the divisor latch
}  // namespace lcr

// Modem control: the outputs. Bits 5-7 read 0.
namespace mcr {
inline constexpr std::uint8_t dtr = 0x01;
inline constexpr std::uint8_t rts = 0x02;
inline constexpr std::uint8_t out1 = 0x04;
inline constexpr std::uint8_t out2 = 0x08;      // on the PC's adapter: gates the interrupt to IRQ4
inline constexpr std::uint8_t loopBack = 0x10;  // outputs read back on the inputs, line idle
inline constexpr std::uint8_t implemented = 0x1F;
}  // namespace mcr

// Line status. The error bits are cleared by reading LSR; data ready by reading RBR.
namespace lsr {
inline constexpr std::uint8_t dataReady = 0x01;         // a received byte waits in RBR
inline constexpr std::uint8_t overrun = 0x02;           // a byte came before the last was read
inline constexpr std::uint8_t parityError = 0x04;       // the byte's parity bit was wrong
inline constexpr std::uint8_t framingError = 0x08;      // its stop bit was a space
inline constexpr std::uint8_t breakInterrupt = 0x10;    // a whole frame of space came
inline constexpr std::uint8_t holdingEmpty = 0x20;      // THRE: THR may take a byte
inline constexpr std::uint8_t transmitterEmpty = 0x40;  // TEMT: THR and shift register empty
inline constexpr std::uint8_t errors = overrun | parityError | framingError | breakInterrupt;
}  // namespace lsr

// Modem status: the inputs as they stand (high nibble) and their changes since the last read
// (low nibble, cleared by reading MSR).
namespace msr {
inline constexpr std::uint8_t deltaCts = 0x01;
inline constexpr std::uint8_t deltaDsr = 0x02;
inline constexpr std::uint8_t trailingEdgeRi = 0x04;  // RI went off
inline constexpr std::uint8_t deltaDcd = 0x08;
inline constexpr std::uint8_t cts = 0x10;
inline constexpr std::uint8_t dsr = 0x20;
inline constexpr std::uint8_t ri = 0x40;
inline constexpr std::uint8_t dcd = 0x80;
inline constexpr std::uint8_t deltas = deltaCts | deltaDsr | trailingEdgeRi | deltaDcd;
}  // namespace msr

}  // namespace pc
