/*
 * Turns the prefix and the key after it into a function key, a command or the plain keys.
 * `waiting_` is the only state kept between calls, and whatever key follows the prefix ends the
 * wait.
 */
#include "host/function_key_prefix.h"

namespace host {

namespace {

constexpr std::uint8_t scanF1 = 0x3B;

bool isPrefix(pc::Key key) {
    return key.character == FunctionKeyPrefix::prefix;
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
    waiting_ = false;
    const std::uint8_t c = key.character;
    if (c >= '0' && c <= '9') {
        // '1' gives 3Bh, and '0' counts as 10 and gives 44h.
        const int number = c == '0' ? 10 : c - '0';
        outcome.keys.push_back({0, static_cast<std::uint8_t>(scanF1 + number - 1)});
    } else if (c == 'l' || c == 'L' || c == 'c' || c == 'C') {
        // Setting bit 20h folds the letter to lower case.
        outcome.command = static_cast<char>(c | 0x20);
    } else {
        outcome.keys.push_back(pc::keyForCharacter(prefix));
        if (!isPrefix(key)) outcome.keys.push_back(key);
    }
    return outcome;
}

}  // namespace host
