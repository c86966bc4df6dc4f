/*
 * Two-state filter over single keys: the prefix is held back, and the key after it decides whether
 * a function key, a command or plain typing comes out.
 */
#include "host/function_key_prefix.h"

#include <cctype>
#include <string_view>

namespace host {

namespace {

constexpr std::uint8_t scanF1 = 0x3B;

bool isPrefix(pc::Key key) {
    return key.character == FunctionKeyPrefix::prefix;
}

// The command a key names, in either case ('=' is '+' without Shift); 0: none.
char commandOf(std::uint8_t c) {
    constexpr std::string_view letters = "lcrasw";
    if (c == '+' || c == '=') return '+';
    if (c == '-') return '-';
    // Setting bit 20h folds case: 'L' (4Ch) becomes 'l' (6Ch).
    const char lower = static_cast<char>(c | 0x20);
    return c < 0x80 && std::isalpha(c) && letters.find(lower) != std::string_view::npos ? lower : 0;
}

}  // namespace

FunctionKeyPrefix::Outcome FunctionKeyPrefix::take(pc::Key key) {
    Outcome outcome;
    if (!waiting_) {
        if (isPrefix(key)) {
            waiting_ = true;
        } else {
            outcome.keys.push_back(key);
        }
        return outcome;
    }
    // Cleared before the key is looked at, so whatever it is, the wait ends with it.
    waiting_ = false;
    const std::uint8_t c = key.character;
    if (c >= '0' && c <= '9') {
        const int number = c == '0' ? 10 : c - '0';
        // '1' gives 3Bh, '0' counts as ten and gives 44h.
        outcome.keys.push_back({0, static_cast<std::uint8_t>(scanF1 + number - 1)});
    } else if (const char command = commandOf(c)) {
        outcome.command = command;
    } else {
        // The held prefix goes out ahead of the key; a second prefix is not added, so two give
        // one.
        outcome.keys.push_back(pc::keyForCharacter(prefix));
        if (!isPrefix(key)) outcome.keys.push_back(key);
    }
    return outcome;
}

}  // namespace host
