// The received exchange on any text in the window, at any place: what it takes is always a
// call of 3 to 12 letters, digits and '/', a report of three digits, a serial of digits, and
// times it was heard that are times the text came.
#include <cstddef>
#include <cstdint>

#include "app/received_exchange.h"
#include "fuzz_check.h"

namespace {

bool digits(const std::string& text, std::size_t least, std::size_t most) {
    if (text.size() < least || text.size() > most) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    app::ReceivedExchange heard;
    // Each byte a character at the next column; 0xFF moves to the next row, 0xFE keys the
    // transmitter and 0xFD lets it go.
    std::uint8_t row = 0, column = 0;
    pc::Ticks now = 1;
    for (std::size_t i = 0; i < size; ++i, ++now) {
        const std::uint8_t c = data[i];
        if (c == 0xFF) {
            row = static_cast<std::uint8_t>((row + 1) % 25);
            column = 0;
        } else if (c == 0xFE || c == 0xFD) {
            heard.rtsChanged(now, c == 0xFE);
        } else {
            heard.characterWritten(now, row, column, c);
            column = static_cast<std::uint8_t>((column + 1) % 80);
        }
    }
    heard.endWord();
    const std::string& call = heard.call();
    FUZZ_CHECK(call.empty() || (call.size() >= 3 && call.size() <= 12));
    for (const char c : call)
        FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/');
    FUZZ_CHECK(heard.rst().empty() || digits(heard.rst(), 3, 3));
    FUZZ_CHECK(heard.serial().empty() || digits(heard.serial(), 1, 6));
    FUZZ_CHECK(call.empty() == !heard.callHeard());
    FUZZ_CHECK(!heard.callHeard() || (*heard.callHeard() >= 1 && *heard.callHeard() < now));
    FUZZ_CHECK((heard.rst().empty() && heard.serial().empty()) == !heard.exchangeHeard());
    return 0;
}
