// The user's keys as ncurses reports them, turned into the PC's character and scan code.
#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/function_key_prefix.h"
#include "host/key_mapping.h"
#include "pc/key_names.h"

namespace {

using pc::Key;

// Runs tables of key codes through host::pcKeyFor and compares each answer with a literal Key or
// with an empty optional, then types whole key sequences into host::FunctionKeyPrefix. A table row
// is a Case and goes through expectMapping, which prints `what` only on a mismatch. Function and
// editing keys are also compared with pc::keyByName, so the mapping and the key names have to
// change together. Cases don't depend on each other's order: the mapping takes all its input as
// arguments, and each prefix case builds its own FunctionKeyPrefix.
struct Case {
    const char* what;
    int code;
    // Selects how `code` is read: true for a curses KEY_ constant, false for a character. The
    // number alone is ambiguous, so a new row needs the flag that matches its source.
    bool isKeyCode;
    // Empty means the input must give no key at all. That differs from Key{0x00, 0x03} for
    // Ctrl+Space, a real key whose character happens to be 0.
    std::optional<Key> key;
};

// Uses EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it.
void expectMapping(const Case& c) {
    EXPECT_EQ(host::pcKeyFor(c.code, c.isKeyCode), c.key) << c.what;
}

TEST(HostKeyMapping, FunctionKeysInEveryShiftBankAreTheScenarioKeys) {
    // xterm-family terminals report Shift+Fn as F(n+12), Ctrl as F(n+24) and Alt as F(n+48).
    struct Bank {
        const char* prefix;
        int cursesOfF1;
    };
    // Steps through ten keys in each bank from its curses number for F1. For ctrl-, n = 10 gives
    // KEY_F(25 + 10 - 1) = KEY_F(34), to be compared with the key named ctrl-F10.
    for (const Bank bank : {Bank{"", 1}, Bank{"shift-", 13}, Bank{"ctrl-", 25}, Bank{"alt-", 49}}) {
        for (int n = 1; n <= 10; ++n) {
            // The parentheses make "F" and the number a std::string first; without them two char
            // pointers would be added, which doesn't compile.
            const std::string name = bank.prefix + ("F" + std::to_string(n));
            EXPECT_EQ(host::pcKeyFor(KEY_F(bank.cursesOfF1 + n - 1), true), pc::keyByName(name))
                << name;
        }
    }
    // The same banks as the BIOS numbers them, at their ends.
    const Case anchors[] = {
        {"F1", KEY_F(1), true, Key{0, 0x3B}},        {"F10", KEY_F(10), true, Key{0, 0x44}},
        {"Shift+F1", KEY_F(13), true, Key{0, 0x54}}, {"Shift+F10", KEY_F(22), true, Key{0, 0x5D}},
        {"Ctrl+F1", KEY_F(25), true, Key{0, 0x5E}},  {"Ctrl+F10", KEY_F(34), true, Key{0, 0x67}},
        {"Alt+F1", KEY_F(49), true, Key{0, 0x68}},   {"Alt+F10", KEY_F(58), true, Key{0, 0x71}},
    };
    // The loop above only shows that two lookups agree, so these rows pin literal scan codes. Each
    // bank spans ten consecutive ones, such as 0x54 to 0x5D for Shift.
    for (const Case& c : anchors)
        expectMapping(c);
}

// A curses bank is twelve wide but only its first ten keys exist here, which leaves gaps:
// Shift+F11 is 12 + 11 = KEY_F(23) and must not run on into the Ctrl bank that starts at 25.
TEST(HostKeyMapping, FunctionKeysThePcKeyboardLacksGiveNothing) {
    const Case cases[] = {
        {"F0", KEY_F(0), true, std::nullopt},
        {"F11", KEY_F(11), true, std::nullopt},
        {"F12", KEY_F(12), true, std::nullopt},
        {"Shift+F11", KEY_F(23), true, std::nullopt},
        {"Shift+F12", KEY_F(24), true, std::nullopt},
        {"Ctrl+F12", KEY_F(36), true, std::nullopt},
        {"Ctrl+Shift+F1", KEY_F(37), true, std::nullopt},
        {"Ctrl+Shift+F10", KEY_F(46), true, std::nullopt},
        {"Alt+F11", KEY_F(59), true, std::nullopt},
        {"F61", KEY_F(61), true, std::nullopt},
    };
    for (const Case& c : cases)
        expectMapping(c);
}

TEST(HostKeyMapping, EditingKeysAreExtendedKeysWithThePcScanCodes) {
    const Case cases[] = {
        {"Up", KEY_UP, true, Key{0, 0x48}},      {"Down", KEY_DOWN, true, Key{0, 0x50}},
        {"Left", KEY_LEFT, true, Key{0, 0x4B}},  {"Right", KEY_RIGHT, true, Key{0, 0x4D}},
        {"Home", KEY_HOME, true, Key{0, 0x47}},  {"End", KEY_END, true, Key{0, 0x4F}},
        {"PgUp", KEY_PPAGE, true, Key{0, 0x49}}, {"PgDn", KEY_NPAGE, true, Key{0, 0x51}},
        {"Ins", KEY_IC, true, Key{0, 0x52}},     {"Del", KEY_DC, true, Key{0, 0x53}},
    };
    for (const Case& c : cases) {
        expectMapping(c);
        // `what` doubles as the lookup name here, so a row's text must be a name pc::keyByName
        // knows and not free wording.
        EXPECT_EQ(host::pcKeyFor(c.code, true), pc::keyByName(c.what)) << c.what;
    }
}

// Different inputs fold into one key: 0x7F, 0x08 and KEY_BACKSPACE all become {0x08, 0x0E}.
// Shift+Tab keeps Tab's scan code 0x0F but has character 0, which is how a program tells them
// apart.
TEST(HostKeyMapping, BackspaceEnterCtrlJEscAndTabInEveryFormTheTerminalSends) {
    const Case cases[] = {
        {"KEY_BACKSPACE", KEY_BACKSPACE, true, Key{0x08, 0x0E}},
        {"DEL from the terminal's Backspace", 0x7F, false, Key{0x08, 0x0E}},
        {"Ctrl+H", 0x08, false, Key{0x08, 0x0E}},
        {"Enter as CR", '\r', false, Key{0x0D, 0x1C}},
        // With nonl() Enter is CR, and LF is Ctrl+J: the PC's 0Ah on the J key, not Enter.
        {"Ctrl+J", '\n', false, Key{0x0A, 0x24}},
        {"KEY_ENTER", KEY_ENTER, true, Key{0x0D, 0x1C}},
        {"Esc", 0x1B, false, Key{0x1B, 0x01}},
        {"Tab", '\t', false, Key{0x09, 0x0F}},
        {"Shift+Tab", KEY_BTAB, true, Key{0, 0x0F}},
    };
    for (const Case& c : cases)
        expectMapping(c);
}

// The scan code stands for the physical key and the character for what the modifiers made of it:
// '1' and '!' share 0x02, and Ctrl+A keeps the 0x1E of 'a' with character 0x01.
TEST(HostKeyMapping, CharactersAndControlCharactersCarryTheUsKeyScanCode) {
    const Case cases[] = {
        {"a", 'a', false, Key{'a', 0x1E}},
        {"A", 'A', false, Key{'A', 0x1E}},
        {"z", 'z', false, Key{'z', 0x2C}},
        {"1", '1', false, Key{'1', 0x02}},
        {"!", '!', false, Key{'!', 0x02}},
        {"0", '0', false, Key{'0', 0x0B}},
        {"space", ' ', false, Key{' ', 0x39}},
        {"/", '/', false, Key{'/', 0x35}},
        {"backslash", '\\', false, Key{'\\', 0x2B}},
        {"~", '~', false, Key{'~', 0x29}},
        {"Ctrl+A", 0x01, false, Key{0x01, 0x1E}},
        {"Ctrl+C is a key, not a way out", 0x03, false, Key{0x03, 0x2E}},
        {"Ctrl+Q", 0x11, false, Key{0x11, 0x10}},
        {"Ctrl+Z", 0x1A, false, Key{0x1A, 0x2C}},
        {"Ctrl+Space gives the BIOS's 0300h", 0x00, false, Key{0x00, 0x03}},
    };
    for (const Case& c : cases)
        expectMapping(c);
}

// These keys have a character and scan code 0, the reverse of extended keys. The C1 row shows that
// a number from 0x80 up isn't passed through as a byte: 0x85 is a valid code page 437 byte, yet as
// a character it gives nothing.
TEST(HostKeyMapping, CharactersBeyondAsciiAreTheirCodePage437Byte) {
    const Case cases[] = {
        {"e acute", L'é', false, Key{0x82, 0}},
        {"C cedilla, the first", L'Ç', false, Key{0x80, 0}},
        {"pound sign", L'£', false, Key{0x9C, 0}},
        {"alpha", L'α', false, Key{0xE0, 0}},
        {"box drawing", L'╬', false, Key{0xCE, 0}},
        {"black square", L'■', false, Key{0xFE, 0}},
        {"no-break space, the last", 0xA0, false, Key{0xFF, 0}},
        {"euro sign, not in the code page", L'€', false, std::nullopt},
        {"A grave, not in the code page", L'À', false, std::nullopt},
        {"C1 control", 0x85, false, std::nullopt},
        {"beyond the BMP", 0x1F600, false, std::nullopt},
        // The key-code flag decides: KEY_BACKSPACE's number as a character is U+0107.
        {"U+0107 as a character", KEY_BACKSPACE, false, std::nullopt},
    };
    for (const Case& c : cases)
        expectMapping(c);
}

// Shift+Left has its own curses code and gives nothing; it doesn't fall back to plain Left.
TEST(HostKeyMapping, KeyCodesWithoutAPcKeyGiveNothing) {
    const Case cases[] = {
        {"KEY_RESIZE", KEY_RESIZE, true, std::nullopt},
        {"KEY_MOUSE", KEY_MOUSE, true, std::nullopt},
        {"KEY_HELP", KEY_HELP, true, std::nullopt},
        {"Shift+Left", KEY_SLEFT, true, std::nullopt},
        {"a code ncurses never gives", 0x7FFF, true, std::nullopt},
    };
    for (const Case& c : cases)
        expectMapping(c);
}

}  // namespace

namespace {

// Each case is what the user types, a PC key a character ("\x1D" Ctrl+], "@5" F5), and the
// PC keys and the command that come of it by name.
TEST(FunctionKeyPrefix, CtrlBracketAndADigitIsAFunctionKeyAndNothingElseIsLost) {
    struct PrefixCase {
        const char* what;
        // A hex escape takes in every hex digit that follows, so "\x1D1" would be one escape. The
        // literals are therefore split before digits and the letters a to f; "\x1DR" needs no
        // split.
        std::string typed;
        std::vector<std::string> keys;
        // Command characters in the order they came, in lower case even when typed in upper case.
        std::string commands;
    };
    const PrefixCase cases[] = {
        {"digits 1 to 9 and 0",
         "\x1D"
         "1\x1D"
         "9\x1D"
         "0",
         {"F1", "F9", "F10"},
         ""},
        {"F10 twice, to leave",
         "\x1D"
         "0\x1D"
         "0",
         {"F10", "F10"},
         ""},
        {"the prefix twice types it",
         "\x1D\x1D"
         "5",
         {"^]", "5"},
         ""},
        {"before another key both",
         "\x1D"
         "q",
         {"^]", "q"},
         ""},
        {"before an extended key both", "\x1D@5", {"^]", "F5"}, ""},
        {"a digit alone is a digit", "1", {"1"}, ""},
        {"Esc is typed as Esc",
         "\x1B"
         "1",
         {"Esc", "1"},
         ""},
        {"L and C are commands",
         "\x1D"
         "L\x1D"
         "c\x1D"
         "l",
         {},
         "lcl"},
        {"and the tuning keys, = as +",
         "\x1DR\x1D"
         "a\x1D+\x1D=\x1D-\x1DS\x1Dw",
         {},
         "ra++-sw"},
        {"the prefix waits", "\x1D", {}, ""},
    };
    for (const PrefixCase& c : cases) {
        host::FunctionKeyPrefix prefix;
        std::vector<std::optional<Key>> got;
        std::string commands;
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            // '@' also uses up the next character, by the ++i inside the expression, so "\x1D@5"
            // is three characters but two keys. One digit follows, which limits this notation to
            // F1 to F9.
            const Key key = c.typed[i] == '@'
                                ? *pc::keyByName(std::string("F") + c.typed[++i])
                                : pc::keyForCharacter(static_cast<std::uint8_t>(c.typed[i]));
            // One key can yield no keys, one or two: the prefix alone gives none, and a following
            // q releases both ^] and q.
            const auto outcome = prefix.take(key);
            got.insert(got.end(), outcome.keys.begin(), outcome.keys.end());
            // A zero command means there was none, and appending it would put a NUL into the
            // string.
            if (outcome.command) commands += outcome.command;
        }
        std::vector<std::optional<Key>> expected;
        // "^]" is this table's own notation and is built from its character. Any other name that
        // pc::keyByName doesn't know becomes an empty optional and fails the comparison.
        for (const std::string& name : c.keys)
            expected.push_back(name == "^]" ? pc::keyForCharacter(0x1D) : pc::keyByName(name));
        EXPECT_EQ(got, expected) << c.what;
        EXPECT_EQ(commands, c.commands) << c.what;
        // Only the row with this exact text may end with a prefix pending, so rewording it breaks
        // the check. The std::string makes this compare text and not pointers.
        EXPECT_EQ(prefix.waiting(), std::string(c.what) == "the prefix waits") << c.what;
    }
}

}  // namespace
