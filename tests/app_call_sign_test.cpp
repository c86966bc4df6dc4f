// The operator's call patched into the program's identification text, and the calls refused.
#include "app/call_sign.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/user_error.h"

namespace {

// Built from pointer and size, so the comparison covers the bytes after the "$" too and does not
// stop at a terminator.
std::string textOf(const cwid::CwIdMessage& message) {
    return std::string(message.data(), message.size());
}

TEST(CallSign, FillsTheTenBytesWithDeTheCallInUpperCaseAndTheTerminator) {
    struct Case {
        std::string_view call;
        std::string bytes;  // all ten; what follows the "$" is the built-in text's, never read
    };
    // "DE " takes three bytes, the call up to six and the "$" one. With W1AW that makes eight, so
    // the last two, "L$", are still the built-in text's; DL1ABC fills all ten.
    const Case cases[] = {
        {"W1AW", "DE W1AW$L$"},
        {"dl1abc", "DE DL1ABC$"},
        {"K", "DE K$CALL$"},
        {"G4/P", "DE G4/P$L$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(app::cwIdMessageFor(c.call)), c.bytes) << c.call;
}

TEST(CallSign, RefusesAnEmptyCallOneTooLongAndCharactersWithoutMorseNamingThem) {
    struct Case {
        std::string_view call;
        std::string named;
    };
    // One character over the limit is enough to be refused. The "$" is refused within a call
    // because it ends the text, and though it occurs twice in "W1$A_$" it is named once. The tab
    // cannot be printed, so it is named by its byte value.
    const Case cases[] = {
        {"", "empty"},
        {"DL1ABCD", "7 characters; the identification \"DE <call>\" holds at most 6"},
        {"W1AW!", "no Morse code for '!'"},
        {"W1 AW", "no Morse code for space"},
        {"W1$A_$", "no Morse code for '$', '_' ("},
        {std::string_view("W1\tA", 4), "byte 09h"},
    };
    for (const Case& c : cases) {
        try {
            app::cwIdMessageFor(c.call);
            ADD_FAILURE() << c.call << " was taken";
        } catch (const pc::UserError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            // The message must stay on one line.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
