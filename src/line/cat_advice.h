#pragma once
#include <optional>
#include <string>

struct s_rig;

namespace line {

// What the user can do about a CAT link to rig `model` at `device` that Hamlib could not open
// (`result`, Hamlib's error code): for rigctld (the network rig), whether it runs, where, and
// how to start it; for a rig on a serial port, its power, port and rate. Empty when there is
// nothing to add to Hamlib's own word.
std::string catOpenAdvice(int model, const std::string& device, int result);

// The same for a PTT that the rig refused to release: a rigctld started without a PTT type
// answers every PTT command "Invalid parameter".
std::string catPttAdvice(int model, int result);

// A problem told with its advice after it; Hamlib's own word, which ends in a line end, is cut
// short of it.
std::string withAdvice(std::string problem, const std::string& advice);

// Points a rig not yet open at its port as a CAT link opens it: the device (none: the
// model's own), the baud rate (none: the model's), and RTS held down, since opening a serial
// port raises it and many interfaces wire it to the PTT (unless the rig needs it otherwise).
void pointRigAt(s_rig* rig, const std::string& device, std::optional<int> baud);

}  // namespace line
