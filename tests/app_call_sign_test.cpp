// The operator's call patched into the program's identification text, and the calls refused.
#include "app/call_sign.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/user_error.h"

namespace {

TEST(CallSign, GivesDeTheCallInUpperCaseAndTheTerminatorSizedToTheCall) {
    struct Case {
        std::string_view call;
        std::string text;
    };
    // The last call is the longest taken: VP2E/K1ABC/P has 12 characters, and the refusals below
    // start at 13. Each text ends in '$' straight after the call, with no padding for short ones.
    const Case cases[] = {
        {"W1AW", "DE W1AW$"},
        {"dl1abc", "DE DL1ABC$"},
        {"K", "DE K$"},
        {"K1ABC/P", "DE K1ABC/P$"},
        {"dl/k1abc/p", "DE DL/K1ABC/P$"},
        {"VP2E/K1ABC/P", "DE VP2E/K1ABC/P$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::cwIdMessageFor(c.call), c.text) << c.call;
}

TEST(CallSign, RefusesAnEmptyCallOneTooLongAndCharactersWithoutMorseNamingThem) {
    struct Case {
        std::string_view call;
        std::string named;
    };
    // In "W1$A_$" the '$' comes twice but is named once, in order of first appearance; the "("
    // closing the expected text proves that nothing follows '_' in the list.
    const Case cases[] = {
        {"", "empty"},
        {"VP2E/K1ABC/PM", "13 characters; a call has at most 12"},
        {"W1AW!", "no Morse code for '!'"},
        {"W1 AW", "no Morse code for space"},
        {"W1$A_$", "no Morse code for '$', '_' ("},
        {std::string_view("W1\tA", 4), "byte 09h"},
    };
    for (const Case& c : cases) {
        // Reaching ADD_FAILURE means nothing was thrown; it does not end the test, so the
        // remaining calls are still tried.
        try {
            app::cwIdMessageFor(c.call);
            ADD_FAILURE() << c.call << " was taken";
        } catch (const pc::UserError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
