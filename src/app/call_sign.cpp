/*
 * Turns a call sign into the identification text, so that "k1abc" gives "DE K1ABC$". One pass
 * raises the letters and gathers the characters without a Morse record; the length is judged after
 * that, so a call wrong in both ways is told of its characters.
 */
#include "app/call_sign.h"

#include <cstdio>
#include <string>

#include "cwid/cw_identifier.h"
#include "pc/user_error.h"

namespace app {

namespace {

std::string shown(char c) {
    if (c == ' ') return "space";
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        char hex[16];
        // The cast keeps a byte from 80h up from being sign-extended where char is signed: E9h
        // prints as "byte E9h".
        std::snprintf(hex, sizeof hex, "byte %02Xh", static_cast<unsigned char>(c));
        return hex;
    }
    return std::string("'") + c + "'";
}

}  // namespace

std::string cwIdMessageFor(std::string_view call) {
    if (call.empty()) throw pc::UserError("--call: the call sign is empty");
    std::string upper;
    std::string refused;
    for (const char c : call) {
        const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper += u;
        // Searching for the shown form names a repeated character once.
        if (!cwid::hasMorseRecord(u) && refused.find(shown(u)) == std::string::npos)
            refused += (refused.empty() ? "" : ", ") + shown(u);
    }
    if (!refused.empty()) {
        throw pc::UserError("--call " + std::string(call) + ": no Morse code for " + refused +
                            " (letters, digits and . , - ? / can be keyed)");
    }
    if (upper.size() > longestCall) {
        throw pc::UserError("--call " + std::string(call) + ": " + std::to_string(upper.size()) +
                            " characters; a call has at most " + std::to_string(longestCall));
    }
    return "DE " + upper + "$";
}

}  // namespace app
