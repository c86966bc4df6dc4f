/*
 * Checks the two lookups that yield a key as the pair the BIOS reports, a character code and a
 * scan code. One starts from a character and always answers, giving scan code 0 where the US
 * layout has no key; the other starts from a name and answers with nothing when the name is
 * unknown. Both are driven by tables, with a loop over the alphabet to show that the cases of a
 * letter and its control code share one key.
 */
#include "pc/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using pc::Key;

// Control codes map to the key that makes them with Ctrl: 0x0A is J, 0x1E is 6 and 0x00 is 2.
// Those with a key of their own take that one, so 0x08 is Backspace (0x0E) and not H. The
// character is kept even where the scan code is 0.
TEST(KeyForCharacter, UsLayout) {
    struct Case {
        std::uint8_t character;
        std::uint8_t scanCode;
    };
    // Both ends of every row, shifted and not, then the control codes.
    constexpr Case cases[] = {
        {'1', 0x02},  {'!', 0x02},  {'=', 0x0D},  {'+', 0x0D},  {'0', 0x0B},  {')', 0x0B},
        {'q', 0x10},  {'Q', 0x10},  {']', 0x1B},  {'}', 0x1B},  {'p', 0x19},  {'a', 0x1E},
        {'A', 0x1E},  {'`', 0x29},  {'~', 0x29},  {'\'', 0x28}, {'"', 0x28},  {'\\', 0x2B},
        {'|', 0x2B},  {'z', 0x2C},  {'Z', 0x2C},  {'/', 0x35},  {'?', 0x35},  {'m', 0x32},
        {' ', 0x39},  {0x01, 0x1E}, {0x1A, 0x2C}, {0x0A, 0x24}, {0x03, 0x2E}, {0x08, 0x0E},
        {0x09, 0x0F}, {0x0D, 0x1C}, {0x1B, 0x01}, {0x00, 0x03}, {0x1C, 0x2B}, {0x1D, 0x1B},
        {0x1E, 0x07}, {0x1F, 0x0C}, {0x7F, 0x0E}, {0x80, 0x00}, {0xB0, 0x00}, {0xFF, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::keyForCharacter(c.character), (pc::Key{c.character, c.scanCode}))
            << int{c.character};
    }
}

TEST(KeyForCharacter, LettersShareKeysAcrossCaseAndCtrl) {
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        const std::uint8_t scanCode = pc::keyForCharacter(letter).scanCode;
        EXPECT_NE(scanCode, 0) << letter;
        // Taking off 0x20 gives the capital and 0x60 the control code: 'a' is 0x61, 'A' 0x41 and
        // Ctrl-A 0x01.
        EXPECT_EQ(pc::keyForCharacter(letter - 0x20).scanCode, scanCode) << letter;
        if (letter != 'h' && letter != 'i' && letter != 'm') {  // Backspace, Tab, Enter
            EXPECT_EQ(pc::keyForCharacter(letter - 0x60).scanCode, scanCode) << letter;
        }
    }
}

// Names match exactly, case included, with at most one modifier, and that on function keys. Scan
// codes run on from the first of each group, so F1 to F10 are 0x3B to 0x44. A single printable
// character names itself, hence "F" is a letter while "F0" is nothing; a blank must be written
// "Space", and "é" is more than one byte in UTF-8.
TEST(KeyByName, KnownAndUnknownNames) {
    struct Case {
        std::string_view name;
        std::optional<pc::Key> key;
    };
    const Case cases[] = {
        {"F1", pc::Key{0, 0x3B}},
        {"F9", pc::Key{0, 0x43}},
        {"F10", pc::Key{0, 0x44}},
        {"shift-F1", pc::Key{0, 0x54}},
        {"shift-F10", pc::Key{0, 0x5D}},
        {"ctrl-F1", pc::Key{0, 0x5E}},
        {"ctrl-F10", pc::Key{0, 0x67}},
        {"alt-F1", pc::Key{0, 0x68}},
        {"alt-F10", pc::Key{0, 0x71}},
        {"Esc", pc::Key{0x1B, 0x01}},
        {"Enter", pc::Key{0x0D, 0x1C}},
        {"Backspace", pc::Key{0x08, 0x0E}},
        {"Tab", pc::Key{0x09, 0x0F}},
        {"Space", pc::Key{0x20, 0x39}},
        {"Up", pc::Key{0, 0x48}},
        {"Down", pc::Key{0, 0x50}},
        {"Left", pc::Key{0, 0x4B}},
        {"Right", pc::Key{0, 0x4D}},
        {"Home", pc::Key{0, 0x47}},
        {"End", pc::Key{0, 0x4F}},
        {"PgUp", pc::Key{0, 0x49}},
        {"PgDn", pc::Key{0, 0x51}},
        {"Ins", pc::Key{0, 0x52}},
        {"Del", pc::Key{0, 0x53}},
        {"a", pc::Key{'a', 0x1E}},
        {"A", pc::Key{'A', 0x1E}},
        {"!", pc::Key{'!', 0x02}},
        {"~", pc::Key{'~', 0x29}},
        {"F", pc::Key{'F', 0x21}},
        {"F11", std::nullopt},
        {"F0", std::nullopt},
        {"F01", std::nullopt},
        {"f1", std::nullopt},
        {"Shift-F1", std::nullopt},
        {"shift-f1", std::nullopt},
        {"ctrl-shift-F1", std::nullopt},
        {"alt-Esc", std::nullopt},
        {"shift-", std::nullopt},
        {"esc", std::nullopt},
        {"ENTER", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\x7F", std::nullopt},
        {"\x80", std::nullopt},
        {"é", std::nullopt},
        {"ab", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::keyByName(c.name), c.key) << '"' << c.name << '"';
}

}  // namespace
