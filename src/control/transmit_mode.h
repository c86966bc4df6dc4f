/*
 * Switches the terminal between receiving and transmitting; leaving transmission waits until the
 * transmitter is empty.
 */
#pragma once
#include <cstdint>

#include "control/program.h"

namespace control {

void enterTransmit(Program& program);
void leaveTransmit(Program& program);
void transmitModeKey(Program& program, std::uint8_t key);
void transmitModeFunctionKey(Program& program, int number);

}  // namespace control
