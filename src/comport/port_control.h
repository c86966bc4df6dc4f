#pragma once
#include <cstdint>

#include "comport/adapter.h"
#include "pc/uart_registers.h"

// The foreground's operations on the 8250 UART, each a plain write or a read-modify-write of
// one register; only enableReceiveInterrupt disables interrupts, across its own steps.
namespace comport {

namespace uart {
inline constexpr std::uint16_t data = pc::uartRegister::rbr;             // RBR / THR, DLL with DLAB
inline constexpr std::uint16_t interruptEnable = pc::uartRegister::ier;  // IER, DLM with DLAB
inline constexpr std::uint16_t interruptId = pc::uartRegister::iir;
inline constexpr std::uint16_t lineControl = pc::uartRegister::lcr;
inline constexpr std::uint16_t modemControl = pc::uartRegister::mcr;
inline constexpr std::uint16_t lineStatus = pc::uartRegister::lsr;
inline constexpr std::uint16_t modemStatus = pc::uartRegister::msr;
}  // namespace uart

void programLine(Adapter& adapter, int row);
void enableReceiveInterrupt(Adapter& adapter);
void disableReceiveInterrupt(Adapter& adapter);
void pttOn(Adapter& adapter);
void pttOff(Adapter& adapter);
void sendByte(Adapter& adapter, std::uint8_t byte);  // waits for THRE, without limit
void setBreak(Adapter& adapter);
void clearBreak(Adapter& adapter);
bool breakIsSet(Adapter& adapter);
void raiseDtr(Adapter& adapter);
bool dataSetReady(Adapter& adapter);
void resetModemControl(Adapter& adapter);
bool transmitterEmpty(Adapter& adapter);  // LSR bit 6: holding and shift registers empty

}  // namespace comport
