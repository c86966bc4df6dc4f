#pragma once
#include <string>
#include <utility>

struct termios2;  // <asm/termbits.h>, which <termios.h> excludes

namespace safety {

// How the keying guardian, a small process of its own, lets go of a transmitter when this
// process cannot: a copy of the serial port's descriptor (the port's RTS, break and DTR, or
// only the modem lines `modemBits`; the settings the port had before the program, given back
// at its end), the address of the rigctld that keys the rig, or a rig that Hamlib speaks to on
// its own port (`model` as rigctl -l numbers it, its device in `address`, at `baud` or, when
// 0, the model's default), which the guardian opens itself to release it.
struct GuardianRelease {
    enum class Kind { none, serialPort, modemLines, rigctld, hamlibRig };
    static GuardianRelease serialPort(int descriptor, const termios2* before) {
        return {Kind::serialPort, descriptor, 0, {}, before};
    }
    static GuardianRelease modemLines(int descriptor, int bits) {
        return {Kind::modemLines, descriptor, bits, {}, nullptr};
    }
    static GuardianRelease rigctld(std::string address) {
        return {Kind::rigctld, -1, 0, std::move(address), nullptr};
    }
    static GuardianRelease hamlibRig(int model, std::string device, int baud) {
        return {Kind::hamlibRig, -1, 0, std::move(device), nullptr, model, baud};
    }

    Kind kind = Kind::none;
    int descriptor = -1;
    int modemBits = 0;
    std::string address;
    const termios2* before = nullptr;  // copied when registered
    int model = 0;
    int baud = 0;
};

// Starts the guardian, once, before anything can key: a child process, in a process group of
// its own (so that the terminal's signals and stops do not reach it), which holds the release
// of every transmitter registered with a GuardianRelease. It releases them when this process
// ends in any way, SIGKILL and the OOM killer included (it sees its connection close; the
// parent-death signal backs that up), and releases the keyed ones when this process, while
// keyed, has not been heard from for `stallMs` (blocked, stopped, livelocked). False when it
// could not be started: the in-process releases still hold.
bool startGuardian(int stallMs = 2000);

// Whether a guardian watches this process.
bool guardianRunning();

// Tells the guardian that this process is alive, at most every fifth of a second however often
// it is called; the run calls it while it runs. True when the guardian has released a keyed
// transmitter because this process was not heard from (told once).
bool heartbeat();

}  // namespace safety
