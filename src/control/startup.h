#pragma once
#include <cstdint>

#include "control/program.h"

namespace control {

inline constexpr std::uint8_t scanF1 = 0x3B;
inline constexpr std::uint8_t scanF10 = 0x44;
inline constexpr std::uint8_t esc = 0x1B;

bool waitForDataSetReady(Program& program);
std::uint8_t runModeMenu(Program& program);  // the scan code of F1, F2, F3 or F10
void startTerminal(Program& program, int row);
void shutdown(Program& program);
void pollDelay(Program& program);

}  // namespace control
