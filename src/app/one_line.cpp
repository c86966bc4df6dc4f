/*
 * Copies a message byte by byte, with bytes below 20h and 7Fh as four-character escapes: a newline
 * becomes \x0A.
 */
#include "app/one_line.h"

#include <cstdio>

namespace app {

std::string oneLine(std::string_view message) {
    std::string text;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace app
