#pragma once
#include <string>

namespace line {

// What the user can do about a CAT link to rig `model` at `device` that Hamlib could not open
// (`result`, Hamlib's error code): for rigctld (the network rig), whether it runs, where, and
// how to start it; for a rig on a serial port, its power, port and rate. Empty when there is
// nothing to add to Hamlib's own word.
std::string catOpenAdvice(int model, const std::string& device, int result);

// The same for a PTT that the rig refused to release: a rigctld started without a PTT type
// answers every PTT command "Invalid parameter".
std::string catPttAdvice(int model, int result);

}  // namespace line
