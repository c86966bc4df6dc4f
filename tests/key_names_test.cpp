/*
 * Checks two lookups that both yield a KeyPress, a character paired with a scan code. One starts
 * from a character byte and always gives a result, with scan code 0 where no key produces the
 * byte. The other starts from a key's written name and gives nothing when the name is not
 * accepted. Tables fix exact pairs for both, and a loop over the alphabet checks that a letter's
 * forms agree on one key.
 */
#include "line/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using line::KeyPress;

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
        // The character must come back unchanged even when no key is found: 0x80 gives {0x80,
        // 0x00}. The failure message converts it to int because a stream would print a uint8_t as
        // a raw character.
        EXPECT_EQ(line::keyForCharacter(c.character), (KeyPress{c.character, c.scanCode}))
            << int{c.character};
    }
}

TEST(KeyForCharacter, LettersShareKeysAcrossCaseAndCtrl) {
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        const std::uint8_t scanCode = line::keyForCharacter(letter).scanCode;
        // Without this check, a lookup answering 0 for every letter would still pass the
        // comparisons below.
        EXPECT_NE(scanCode, 0) << letter;
        EXPECT_EQ(line::keyForCharacter(letter - 0x20).scanCode, scanCode) << letter;
        if (letter != 'h' && letter != 'i' && letter != 'm') {  // Backspace, Tab, Enter
            // Subtracting 0x60 gives the control code: 'a' (0x61) becomes 0x01. For h, i and m
            // this gives 0x08, 0x09 and 0x0D, which belong to keys of their own.
            EXPECT_EQ(line::keyForCharacter(letter - 0x60).scanCode, scanCode) << letter;
        }
    }
}

TEST(KeyByName, KnownAndUnknownNames) {
    struct Case {
        std::string_view name;
        std::optional<KeyPress> key;
    };
    // Function keys carry character 0 and run in blocks of ten, so shift-F10 is 0x54 + 9 = 0x5D.
    // Names are case-sensitive and take one modifier at most. A single printable character names
    // itself, so "F" is the letter, but a blank must be written "Space".
    const Case cases[] = {
        {"F1", KeyPress{0, 0x3B}},
        {"F9", KeyPress{0, 0x43}},
        {"F10", KeyPress{0, 0x44}},
        {"shift-F1", KeyPress{0, 0x54}},
        {"shift-F10", KeyPress{0, 0x5D}},
        {"ctrl-F1", KeyPress{0, 0x5E}},
        {"ctrl-F10", KeyPress{0, 0x67}},
        {"alt-F1", KeyPress{0, 0x68}},
        {"alt-F10", KeyPress{0, 0x71}},
        {"Esc", KeyPress{0x1B, 0x01}},
        {"Enter", KeyPress{0x0D, 0x1C}},
        {"Backspace", KeyPress{0x08, 0x0E}},
        {"Tab", KeyPress{0x09, 0x0F}},
        {"Space", KeyPress{0x20, 0x39}},
        {"Up", KeyPress{0, 0x48}},
        {"Down", KeyPress{0, 0x50}},
        {"Left", KeyPress{0, 0x4B}},
        {"Right", KeyPress{0, 0x4D}},
        {"Home", KeyPress{0, 0x47}},
        {"End", KeyPress{0, 0x4F}},
        {"PgUp", KeyPress{0, 0x49}},
        {"PgDn", KeyPress{0, 0x51}},
        {"Ins", KeyPress{0, 0x52}},
        {"Del", KeyPress{0, 0x53}},
        {"a", KeyPress{'a', 0x1E}},
        {"A", KeyPress{'A', 0x1E}},
        {"!", KeyPress{'!', 0x02}},
        {"~", KeyPress{'~', 0x29}},
        {"F", KeyPress{'F', 0x21}},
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
        EXPECT_EQ(line::keyByName(c.name), c.key) << '"' << c.name << '"';
}

}  // namespace
