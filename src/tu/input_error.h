#pragma once
#include <stdexcept>

namespace tu {

// Bad input to the terminal unit: an audio file that cannot be used, or a rate or tone out of
// range. what() is one line, ready to print after the program's name.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tu
