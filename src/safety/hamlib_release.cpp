#include "safety/hamlib_release.h"

#include <dlfcn.h>
#include <hamlib/rig.h>

#include <cstring>

#include "safety/modem_lines.h"

namespace safety {

namespace {

// The few Hamlib calls a release needs, from the library the program was built against (its
// soname, found where the system keeps libraries).
struct ReleaseCalls {
    decltype(&rig_set_debug) setDebug = nullptr;
    decltype(&rig_init) init = nullptr;
    decltype(&rig_open) open = nullptr;
    decltype(&rig_set_ptt) setPtt = nullptr;
    decltype(&rig_close) close = nullptr;
    decltype(&rig_cleanup) cleanup = nullptr;
};

ReleaseCalls calls;
bool loaded = false;

template <typename Function>
bool find(void* library, Function& to, const char* name) {
    to = reinterpret_cast<Function>(::dlsym(library, name));
    return to != nullptr;
}

}  // namespace

bool loadHamlibForRelease() {
    if (loaded) return true;
    void* library = ::dlopen(RTTY_HAMLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    loaded = find(library, calls.setDebug, "rig_set_debug") &&
             find(library, calls.init, "rig_init") && find(library, calls.open, "rig_open") &&
             find(library, calls.setPtt, "rig_set_ptt") &&
             find(library, calls.close, "rig_close") && find(library, calls.cleanup, "rig_cleanup");
    if (loaded) calls.setDebug(RIG_DEBUG_NONE);
    return loaded;
}

namespace {

// Sets the rig up as the program's CAT PTT does, and opens it; `rtsDown` keeps RTS down unless
// the rig wants it.
RIG* openRig(int model, const std::string& device, int baud, bool rtsDown) {
    RIG* rig = calls.init(static_cast<rig_model_t>(model));
    if (rig == nullptr) return nullptr;
    hamlib_port_t& port = rig->state.rigport;
    if (!device.empty()) {
        std::strncpy(port.pathname, device.c_str(), HAMLIB_FILPATHLEN - 1);
        port.pathname[HAMLIB_FILPATHLEN - 1] = '\0';
    }
    if (baud > 0) port.parm.serial.rate = baud;
    if (rtsDown && port.parm.serial.rts_state == RIG_SIGNAL_UNSET)
        port.parm.serial.rts_state = RIG_SIGNAL_OFF;
    // A model whose PTT Hamlib does not know is released by its CAT command, as it was keyed.
    if (rig->state.pttport.type.ptt == RIG_PTT_NONE) rig->state.pttport.type.ptt = RIG_PTT_RIG;
    port.timeout = 1000;
    port.retry = 1;
    if (calls.open(rig) == RIG_OK) return rig;
    calls.cleanup(rig);
    return nullptr;
}

}  // namespace

bool releaseHamlibRig(int model, const std::string& device, int baud) {
    if (!loadHamlibForRelease()) return false;
    // A port without modem lines (a pseudo-terminal) refuses RTS held down, and has no RTS.
    RIG* rig = openRig(model, device, baud, !lacksModemLines(device));
    if (rig == nullptr) return false;
    bool released = calls.setPtt(rig, RIG_VFO_CURR, RIG_PTT_OFF) == RIG_OK;
    if (!released) released = calls.setPtt(rig, RIG_VFO_CURR, RIG_PTT_OFF) == RIG_OK;
    calls.close(rig);
    calls.cleanup(rig);
    return released;
}

}  // namespace safety
