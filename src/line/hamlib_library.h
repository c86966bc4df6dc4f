#pragma once
#include <hamlib/rig.h>

namespace line {

// The Hamlib functions a CAT PTT and a rig's frequency reading use, from the library loaded when
// one is first opened: linked in, Hamlib and the libraries it needs cost every start of the program
// some milliseconds.
struct HamlibLibrary {
    decltype(&rig_set_debug) setDebug;
    decltype(&rig_init) init;
    decltype(&rig_cleanup) cleanup;
    decltype(&rig_open) open;
    decltype(&rig_close) close;
    decltype(&rig_set_ptt) setPtt;
    decltype(&rig_get_ptt) getPtt;
    decltype(&rig_get_freq) getFreq;
    decltype(&rigerror2) error;
};

// Opens a rig that pointRigAt set up. A port without modem lines (a pseudo-terminal that bridges
// to a rig elsewhere) refuses RTS held down; it has no RTS to key anything, so it alone is opened
// again with RTS left alone. Hamlib's result.
int openRig(const HamlibLibrary& library, s_rig* rig);

// Loads the library once (its debug output off: it would write over the terminal); throws
// pc::UserError naming what is missing.
const HamlibLibrary& hamlib();

}  // namespace line
