/*
 * Turns Hamlib error codes into hints a user can act on, and sets up a rig's port before it is
 * opened. The two advice functions return an empty string for codes they have no hint for, and
 * withAdvice then passes the problem on without a suffix. Model 2, the network rig, gets hints
 * about rigctld instead of a cable.
 */
#include "line/cat_advice.h"

#include <hamlib/rig.h>

#include <cstring>

namespace line {

namespace {

constexpr int networkRig = 2;

// Hamlib's calls give their error codes negated.
int codeOf(int result) {
    return result < 0 ? -result : result;
}

}  // namespace

std::string catOpenAdvice(int model, const std::string& device, int result) {
    const int code = codeOf(result);
    // Only I/O, timeout and protocol errors point to a link that does not answer.
    if (code != RIG_EIO && code != RIG_ETIMEOUT && code != RIG_EPROTO) return {};
    if (model == networkRig) {
        const std::string address = device.empty() ? "localhost:4532" : device;
        // The last colon splits off the port: shack:4540 gives 4540, a bare host 4532.
        const auto colon = address.rfind(':');
        const std::string port = colon == std::string::npos ? "4532" : address.substr(colon + 1);
        return "no rigctld answers at " + address +
               "; is it running, on that port? Start it for the rig with rigctld -m MODEL -r "
               "DEVICE -t " +
               port + " -P RIG (rigctl -l lists the models)";
    }
    return "is the rig on, and its CAT cable at " + (device.empty() ? "its port" : device) +
           ", at the baud rate the rig is set to (cat:MODEL:DEVICE:BAUD)?";
}

std::string catPttAdvice(int model, int result) {
    if (model != networkRig || codeOf(result) != RIG_EINVAL) return {};
    return "rigctld was started without a PTT: give it -P RIG (PTT by CAT), or -P RTS or -P DTR "
           "with -p DEVICE for a PTT line";
}

std::string withAdvice(std::string problem, const std::string& advice) {
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
        problem.pop_back();
    return advice.empty() ? problem : problem + "; " + advice;
}

void pointRigAt(s_rig* rig, const std::string& device, std::optional<int> baud) {
    hamlib_port_t& port = rig->state.rigport;
    if (!device.empty()) {
        std::strncpy(port.pathname, device.c_str(), HAMLIB_FILPATHLEN - 1);
        // strncpy writes no terminator when the device name fills the space, so the last byte is
        // set here.
        port.pathname[HAMLIB_FILPATHLEN - 1] = '\0';
    }
    if (baud) port.parm.serial.rate = *baud;
    // Only an unset state is changed; one already chosen for the rig stays.
    if (port.parm.serial.rts_state == RIG_SIGNAL_UNSET) port.parm.serial.rts_state = RIG_SIGNAL_OFF;
}

}  // namespace line
