#pragma once
#include <string>
#include <string_view>

namespace app {

// The longest call taken: portable and foreign-prefix calls ("DL/K1ABC/P") included.
inline constexpr std::size_t longestCall = 12;

// The identification text "DE <call>$" for the program's data, sized to the call. The call is
// taken in upper case; throws pc::UserError when it is empty, holds characters that have no
// Morse code (naming them), or is longer than `longestCall`.
std::string cwIdMessageFor(std::string_view call);

}  // namespace app
