#include "comport/port_control.h"

#include "comport/line_modes.h"
#include "pc/uart_registers.h"

namespace comport {

namespace {

constexpr std::uint8_t dlabOn = pc::lcr::dlab;
constexpr std::uint8_t breakBit = pc::lcr::breakControl;
constexpr std::uint8_t dtrBit = pc::mcr::dtr;
constexpr std::uint8_t rtsBit = pc::mcr::rts;
constexpr std::uint8_t out2Bit = pc::mcr::out2;
constexpr std::uint8_t holdingEmptyBit = pc::lsr::holdingEmpty;
constexpr std::uint8_t transmitterEmptyBit = pc::lsr::transmitterEmpty;
constexpr std::uint8_t dsrBit = pc::msr::dsr;
constexpr std::uint8_t receivedDataInterrupt = pc::ier::receivedData;
constexpr std::uint8_t noInterruptPending = pc::iir::noInterruptPending;

std::uint8_t readRegister(Adapter& a, std::uint16_t offset) {
    return a.pc.in(static_cast<std::uint16_t>(a.portBase + offset));
}

void writeRegister(Adapter& a, std::uint16_t offset, std::uint8_t value) {
    a.pc.out(static_cast<std::uint16_t>(a.portBase + offset), value);
}

void setBits(Adapter& a, std::uint16_t offset, std::uint8_t bits) {
    writeRegister(a, offset, static_cast<std::uint8_t>(readRegister(a, offset) | bits));
}

void clearBits(Adapter& a, std::uint16_t offset, std::uint8_t bits) {
    writeRegister(a, offset, static_cast<std::uint8_t>(readRegister(a, offset) & ~bits));
}

}  // namespace

void programLine(Adapter& adapter, int row) {
    const LineMode mode = lineModeTable.row(row);
    writeRegister(adapter, uart::lineControl, dlabOn);
    writeRegister(adapter, uart::interruptEnable, mode.divisorHigh);  // DLM while DLAB is on
    writeRegister(adapter, uart::data, mode.divisorLow);              // DLL while DLAB is on
    writeRegister(adapter, uart::lineControl, mode.lineControl);
}

void enableReceiveInterrupt(Adapter& adapter) {
    // A byte that came while reception was off (at the menu, in transmit mode) raises IRQ4 the
    // moment OUT2 goes on. With the processor's interrupts off until the test below, it is
    // found pending there and dropped, with the status the LSR holds for it, so that neither the
    // byte nor its errors ever reach the handler.
    adapter.pc.cli();
    writeRegister(adapter, uart::interruptEnable, receivedDataInterrupt);
    setBits(adapter, uart::modemControl, out2Bit);
    if (!(readRegister(adapter, uart::interruptId) & noInterruptPending)) {
        readRegister(adapter, uart::lineStatus);
        readRegister(adapter, uart::data);
    }
    adapter.pc.sti();
}

void disableReceiveInterrupt(Adapter& adapter) {
    writeRegister(adapter, uart::interruptEnable, 0x00);
    clearBits(adapter, uart::modemControl, out2Bit);
}

void pttOn(Adapter& adapter) {
    setBits(adapter, uart::modemControl, rtsBit);
}

void pttOff(Adapter& adapter) {
    clearBits(adapter, uart::modemControl, rtsBit);
}

void sendByte(Adapter& adapter, std::uint8_t byte) {
    while (!(readRegister(adapter, uart::lineStatus) & holdingEmptyBit)) {
    }
    writeRegister(adapter, uart::data, byte);
}

void setBreak(Adapter& adapter) {
    setBits(adapter, uart::lineControl, breakBit);
}

void clearBreak(Adapter& adapter) {
    clearBits(adapter, uart::lineControl, breakBit);
}

bool breakIsSet(Adapter& adapter) {
    return readRegister(adapter, uart::lineControl) & breakBit;
}

void raiseDtr(Adapter& adapter) {
    writeRegister(adapter, uart::modemControl, dtrBit);
}

bool dataSetReady(Adapter& adapter) {
    return readRegister(adapter, uart::modemStatus) & dsrBit;
}

void resetModemControl(Adapter& adapter) {
    writeRegister(adapter, uart::modemControl, 0x00);
}

bool transmitterEmpty(Adapter& adapter) {
    return readRegister(adapter, uart::lineStatus) & transmitterEmptyBit;
}

}  // namespace comport
