#pragma once
#include <string>

namespace safety {

// The keying guardian's own way to a rig that Hamlib speaks to on its own port: Hamlib loaded
// in the guardian's process (at the registration, so that a release does not wait for it), and
// a connection of the guardian's own opened on the rig's device to command PTT off, whether the
// program has ended or is held up with the port still open. The port is set up as the
// program's CAT PTT sets up its own.
bool loadHamlibForRelease();

// Opens the rig (`model`, `device`, `baud` or, when 0, the model's default), commands PTT off
// and closes it again. False when Hamlib could not be loaded, the rig not opened, or the
// command not taken.
bool releaseHamlibRig(int model, const std::string& device, int baud);

}  // namespace safety
