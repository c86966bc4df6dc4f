#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace pc {

// Something the user got wrong: a scenario, a device, an audio file, the command line. what()
// is one line, the message that follows "rtty: "; main prints it and exits with status 2.
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text for a message on one line: control bytes (from a file name, a value given, a file's
// text) shown as \xHH, so that none can move the cursor, clear the screen or end the line.
std::string shownOnOneLine(std::string_view text);

}  // namespace pc
