// Which terminals the machine's screen is refused on, and the locale's encoding.
#include "host/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(TerminalCapabilities, TerminalsThatCannotPlaceTheCursorAreRefusedWithTheReason) {
    struct Case {
        const char* term;   // null: unset
        const char* named;  // in the refusal; null: none
    };
    const Case cases[] = {
        {"dumb", "TERM=dumb) cannot place the cursor"},
        {"no-such-terminal", "does not know TERM=no-such-terminal"},
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"vt100", nullptr},
        {"linux", nullptr},
        {"xterm", nullptr},
    };
    // The value is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv. The optional keeps an unset TERM apart from an empty one, so that the end of the
    // test can restore either.
    const char* saved = std::getenv("TERM");
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const Case& c : cases) {
        if (c.term) {
            setenv("TERM", c.term, 1);
        } else {
            unsetenv("TERM");
        }
        const auto refusal = host::terminalRefusal();
        if (!c.named) {
            // c.term can be streamed here, since the one case with a null term names a refusal and
            // never enters this branch.
            EXPECT_EQ(refusal, std::nullopt) << c.term;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << (c.term ? c.term : "unset");
        EXPECT_NE(refusal->find(c.named), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find("--headless"), std::string::npos) << *refusal;
    }
    if (before) {
        setenv("TERM", before->c_str(), 1);
    } else {
        unsetenv("TERM");
    }
}

TEST(TerminalCapabilities, TheCLocaleIsNotUtf8AndCUtf8Is) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_FALSE(host::localeIsUtf8());
    // setlocale returns null and changes nothing where the system lacks C.UTF-8; the second check
    // is then skipped.
    if (std::setlocale(LC_ALL, "C.UTF-8")) {
        EXPECT_TRUE(host::localeIsUtf8());
    }
    // The locale belongs to the whole process, so it is put back to "C", the one a program starts
    // in.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
