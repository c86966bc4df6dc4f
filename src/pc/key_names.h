#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace pc {

// The key of a scenario's key name: a single printable character, or F1..F10, shift-F1..,
// ctrl-F1.., alt-F1.., Esc, Enter, Backspace, Tab, Space, Up, Down, Left, Right, Home, End,
// PgUp, PgDn, Ins, Del. Nothing for an unknown name.
std::optional<Key> keyByName(std::string_view name);

// The key that types a character code on a US keyboard (control codes as Ctrl+letter); codes
// that no key types directly (80h and up) come with scan code 0, as Alt+keypad entry gives them.
Key keyForCharacter(std::uint8_t character);

}  // namespace pc
