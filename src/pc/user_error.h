#pragma once
#include <stdexcept>

namespace pc {

// Something the user got wrong: a scenario, a device, an audio file, the command line. what()
// is one line, the message that follows "rtty: "; main prints it and exits with status 2.
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pc
