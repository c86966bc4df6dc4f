#pragma once
#include <string>

namespace pc {

// How a run of the program ends.
enum class RunEnd { programEnded, stopped, idleForever, fault };

// Thrown from inside a service to unwind the program when the machine halts there.
struct Halt {
    RunEnd reason;
    std::string faultMessage;  // what went wrong, for RunEnd::fault
};

}  // namespace pc
