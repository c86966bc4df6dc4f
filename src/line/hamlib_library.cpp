/*
 * Loads Hamlib with dlopen at first use and gives the process one table of its functions. hamlib()
 * runs load() once and keeps either the table or the text of the problem, so a failed load is not
 * tried again and later calls throw the same message. openRig() works through that table on a rig
 * its caller has set up.
 */
#include "line/hamlib_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "pc/user_error.h"
#include "safety/modem_lines.h"

namespace line {

namespace {

// The library the program was built against (its soname), found where the system keeps
// libraries: never a path from outside.
constexpr const char* libraryName = RTTY_HAMLIB_SONAME;

std::optional<HamlibLibrary> load(std::string& problem) {
    void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        problem = std::string("Hamlib cannot be loaded (") + (why ? why : libraryName) +
                  "); CAT PTT needs the Debian package libhamlib4";
        return std::nullopt;
    }
    bool complete = true;
    // A missing name does not stop the search, so `problem` ends up naming the last one missing:
    // without rig_open and rigerror2, it names rigerror2.
    const auto symbol = [&]<typename Function>(Function& to, const char* name) {
        to = reinterpret_cast<Function>(::dlsym(library, name));
        if (to == nullptr) {
            complete = false;
            problem = std::string(libraryName) + " has no " + name;
        }
    };
    HamlibLibrary h{};
    symbol(h.setDebug, "rig_set_debug");
    symbol(h.init, "rig_init");
    symbol(h.cleanup, "rig_cleanup");
    symbol(h.open, "rig_open");
    symbol(h.close, "rig_close");
    symbol(h.setPtt, "rig_set_ptt");
    symbol(h.getPtt, "rig_get_ptt");
    symbol(h.getFreq, "rig_get_freq");
    symbol(h.error, "rigerror2");
    if (!complete) return std::nullopt;  // the library stays loaded: it is not used
    h.setDebug(RIG_DEBUG_NONE);
    return h;
}

}  // namespace

int openRig(const HamlibLibrary& library, s_rig* rig) {
    const int result = library.open(rig);
    auto& rts = rig->state.rigport.parm.serial.rts_state;
    if (result != -RIG_EIO || rts != RIG_SIGNAL_OFF ||
        !safety::lacksModemLines(rig->state.rigport.pathname))
        return result;
    // `rts` refers into the rig's own state, so the second open sees the change; it stays so if
    // that open succeeds.
    rts = RIG_SIGNAL_UNSET;
    const int again = library.open(rig);
    if (again == RIG_OK) return again;
    // The setting is put back, and the caller gets the first attempt's error.
    rts = RIG_SIGNAL_OFF;
    return result;
}

const HamlibLibrary& hamlib() {
    static std::once_flag once;
    static std::optional<HamlibLibrary> library;
    static std::string problem;
    std::call_once(once, [] { library = load(problem); });
    if (!library) throw pc::UserError(problem);
    return *library;
}

}  // namespace line
