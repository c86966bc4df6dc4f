/*
 * Makes text printable on one line by escaping its control bytes.
 */
#include "pc/user_error.h"

#include <cstdio>

namespace pc {

std::string shownOnOneLine(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // As a signed char, a UTF-8 byte would be negative, below 0x20, and escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace pc
