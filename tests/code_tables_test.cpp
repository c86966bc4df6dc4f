// The Murray code tables where the table is the behaviour: the encoding derived from the two
// decoding tables must give every character back through the table of its case.
#include "murray/code_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>

namespace {

using murray::asciiToMurrayTable;
using murray::eitherCase;
using murray::figuresCase;
using murray::figuresTable;
using murray::lettersTable;
using murray::murrayCodeMask;
using murray::noCode;

constexpr std::uint8_t flagBits = noCode | figuresCase | eitherCase;

// The 47 characters that Murray code cannot carry.
std::set<int> withoutCode() {
    std::set<int> values;
    for (int c = 0x00; c <= 0x1F; ++c) {
        if (c != 0x0A && c != 0x0D) values.insert(c);
    }
    for (const int c : {0x25, 0x2A, 0x2B, 0x3C, 0x3D, 0x3E, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
                        0x7B, 0x7C, 0x7D, 0x7E, 0x7F})
        values.insert(c);
    return values;
}

TEST(AsciiToMurrayTable, NoCodeExactlyForTheFortySevenValues) {
    const std::set<int> expected = withoutCode();
    ASSERT_EQ(expected.size(), 47u);
    for (int c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        if (expected.count(c)) {
            EXPECT_EQ(asciiToMurrayTable[c], noCode);
        } else {
            EXPECT_EQ(asciiToMurrayTable[c] & noCode, 0);
        }
    }
}

TEST(AsciiToMurrayTable, EveryCodeDecodesBackInItsCase) {
    for (int c = 0; c < 128; ++c) {
        const std::uint8_t entry = asciiToMurrayTable[c];
        if (entry & noCode) continue;
        SCOPED_TRACE(c);
        const std::uint8_t flags = entry & flagBits;
        ASSERT_TRUE(flags == 0 || flags == figuresCase || flags == eitherCase) << int{entry};
        const std::uint8_t code = entry & murrayCodeMask;
        EXPECT_NE(code, 0);
        EXPECT_NE(code, murray::FIGS);
        EXPECT_NE(code, murray::LTRS);
        // A small letter gives its capital back, the grave accent the apostrophe.
        const int back = c == '`' ? '\'' : std::toupper(c);
        if (flags == eitherCase) {
            EXPECT_EQ(lettersTable[code], back);
            EXPECT_EQ(figuresTable[code], back);
        } else {
            EXPECT_EQ((flags == figuresCase ? figuresTable : lettersTable)[code], back);
        }
    }
}

TEST(AsciiToMurrayTable, EveryDecodedCharacterHasItsCode) {
    // Each letter of the letters case, and each figures character from 21h to 3Fh, encodes as
    // the code it came from; LF, CR and space are the three either-case codes.
    for (std::uint8_t code = 0; code < 32; ++code) {
        if (code == murray::FIGS || code == murray::LTRS) continue;
        SCOPED_TRACE(int{code});
        const std::uint8_t letter = lettersTable[code];
        const std::uint8_t figure = figuresTable[code];
        if (letter >= 'A' && letter <= 'Z') {
            EXPECT_EQ(asciiToMurrayTable[letter], code);
            EXPECT_EQ(asciiToMurrayTable[letter + 0x20], code);
        }
        if (figure >= 0x21 && figure <= 0x3F) {
            EXPECT_EQ(asciiToMurrayTable[figure], figuresCase | code);
        }
    }
    int figuresEntries = 0;
    for (const std::uint8_t entry : asciiToMurrayTable)
        figuresEntries += (entry & flagBits) == figuresCase;
    EXPECT_EQ(figuresEntries, 26);  // the 25 figures characters and the grave accent
}

TEST(AsciiToMurrayTable, KnownEntries) {
    struct Case {
        char c;
        std::uint8_t entry;
    };
    const Case cases[] = {
        {'A', 0x03}, {'a', 0x03},  {'Z', 0x11},  {'z', 0x11}, {'B', 0x19},  {'b', 0x19},
        {'E', 0x01}, {'1', 0x57},  {'.', 0x5C},  {'`', 0x4B}, {'\'', 0x4B}, {'(', 0x4F},
        {')', 0x52}, {'$', 0x49},  {'!', 0x4D},  {'&', 0x5A}, {'#', 0x54},  {'"', 0x51},
        {';', 0x5E}, {'\n', 0x22}, {'\r', 0x28}, {' ', 0x24}, {'?', 0x59},  {'/', 0x5D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asciiToMurrayTable[static_cast<unsigned char>(c.c)], c.entry) << c.c;
}

}  // namespace
