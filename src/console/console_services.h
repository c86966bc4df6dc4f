#pragma once
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

// The PC console as the program reaches it: BIOS video on page 0, DOS keyboard and text
// output, and the interrupt vectors.
namespace console {

inline constexpr std::uint8_t normalAttribute = 0x07;
inline constexpr std::uint8_t videoPage = 0;

std::uint8_t getVideoMode(pc::Machine& pc);  // the number of text columns
void setCursor(pc::Machine& pc, std::uint8_t row, std::uint8_t column);
pc::CursorPosition getCursor(pc::Machine& pc);
void scrollWindowUp(pc::Machine& pc, std::uint8_t lines, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right);
void writeCharAttr(pc::Machine& pc, std::uint8_t character);
void printDollarString(pc::Machine& pc, std::string_view text);
bool keyWaiting(pc::Machine& pc);
std::uint8_t readKeyNoEcho(pc::Machine& pc);
std::uint8_t readKeyDirect(pc::Machine& pc);
std::uint8_t flushAndReadKey(pc::Machine& pc);
void setInterruptVector(pc::Machine& pc, std::uint8_t number, pc::FarPointer handler);
pc::FarPointer getInterruptVector(pc::Machine& pc, std::uint8_t number);
void clearScreen(pc::Machine& pc);

}  // namespace console
