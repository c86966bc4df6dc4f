#include "host/function_key_prefix.h"

#include "host/key_mapping.h"

namespace host {

namespace {

constexpr std::uint8_t scanF1 = 0x3B;

}  // namespace

std::vector<pc::Key> FunctionKeyPrefix::take(int code, bool isKeyCode) {
    std::vector<pc::Key> keys;
    if (!isKeyCode && code == prefix && !waiting_) {
        waiting_ = true;
        return keys;
    }
    if (waiting_) {
        waiting_ = false;
        if (!isKeyCode && code >= '0' && code <= '9') {
            const int number = code == '0' ? 10 : code - '0';
            keys.push_back({0, static_cast<std::uint8_t>(scanF1 + number - 1)});
            return keys;
        }
        if (const auto own = pcKeyFor(prefix, false)) keys.push_back(*own);
        if (!isKeyCode && code == prefix) return keys;
    }
    if (const auto key = pcKeyFor(code, isKeyCode)) keys.push_back(*key);
    return keys;
}

}  // namespace host
