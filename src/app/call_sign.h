#pragma once
#include <string_view>

#include "cwid/cw_identifier.h"

namespace app {

// The identification text "DE <call>$" in the program's ten bytes. The call is taken in upper
// case; throws pc::UserError when it is empty, holds characters that have no Morse code
// (naming them), or is longer than the six characters that fit beside "DE " and the "$".
cwid::CwIdMessage cwIdMessageFor(std::string_view call);

inline constexpr std::size_t longestCall = cwid::CwIdMessage{}.size() - 4;

}  // namespace app
