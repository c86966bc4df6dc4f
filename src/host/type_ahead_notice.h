#pragma once
#include <span>
#include <string>

#include "pc/keyboard.h"

namespace host {

// What waits to be sent, for the panel: "ahead N: TEXT" with the first of the keys typed and
// not yet read (F1-F10 as <F1>-<F10>, another extended key as "*", a control character as ".");
// empty when nothing waits.
std::string typeAheadNotice(std::span<const pc::Key> oldest, std::size_t total);

}  // namespace host
