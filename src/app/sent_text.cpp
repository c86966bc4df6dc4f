/*
 * Reads the text to send, turns it into keystrokes and types them into the machine as two timed
 * events. textToSend() fetches a bounded text from a file or standard input, and keysSending()
 * maps it to keys, refusing what cannot be typed. SentText types F5 first and its keys once leadIn
 * is reached.
 */
#include "app/sent_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/text_file.h"
#include "pc/key_names.h"
#include "pc/machine.h"
#include "pc/user_error.h"

namespace app {

// "AB\r\nC" gives seven keys: A, B, one line end, C and three F10. `name` opens the error message,
// before the line number.
std::vector<pc::Key> keysSending(std::string_view text, const std::string& name) {
    const pc::Key f10 = *pc::keyByName("F10");
    std::vector<pc::Key> keys;
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that a high byte prints as C3h and not as FFFFFFC3h.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // CR LF, LF and CR each end a line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            keys.push_back(pc::keyForCharacter(0x0D));
            ++line;
        } else if (c >= 0x20 && c <= 0x7E) {
            keys.push_back(pc::keyForCharacter(c));
        } else {
            char what[64];
            std::snprintf(what, sizeof what, ":%d: byte %02Xh cannot be typed (printable ASCII)",
                          line, c);
            throw pc::UserError(name + what);
        }
    }
    keys.insert(keys.end(), {f10, f10, f10});
    return keys;
}

// typed_ counts the events already run: the first is due at 0, the second at leadIn, and then
// none.
pc::Ticks SentText::nextEventTime() const {
    return typed_ == 0 ? 0 : typed_ == 1 ? leadIn : pc::never;
}

void SentText::runEvent(pc::Machine& machine) {
    // The increment moves nextEventTime() on; without it the same event would stay due.
    if (typed_++ == 0) {
        const pc::Key f5 = *pc::keyByName("F5");
        machine.typeInOrder({&f5, 1});
    } else {
        machine.typeInOrder(keys_);
    }
}

namespace {

// At most 1 MiB of text, two days on the air at 45 baud: a device such as /dev/zero never ends.
std::string boundedText(std::istream& in, const std::string& name) {
    std::string text;
    char buffer[1 << 14];
    // The last, short block makes read() fail yet still counts: 20000 bytes come as 16384 and then
    // 3616.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxTextFileBytes)
            throw pc::UserError(name + ": more than 1 MiB, too large for the text to send");
    }
    return text;
}

}  // namespace

std::string textToSend(const std::string& path) {
    if (path == "-") {
        std::string text = boundedText(std::cin, "--send -");
        // Reaching the end also sets the fail bit, so only bad() tells a read error from a normal
        // end.
        if (std::cin.bad()) throw pc::UserError("--send -: cannot read standard input");
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw pc::UserError(path + ": cannot read the text to send (" + std::strerror(errno) + ")");
    return boundedText(in, path);
}

}  // namespace app
