/*
 * Checks the table that turns each of the 256 CP437 codes into UTF-8 text. Chosen codes are
 * compared with their glyphs and printable ASCII with itself. A pass over all codes then decodes
 * each glyph with soleCodePoint and gathers the results in a set to find repeats. Bad or longer
 * text decodes to -1, which is below the lowest value accepted.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

// The code point of a string that holds exactly one well-formed UTF-8 sequence, else -1.
long soleCodePoint(std::string_view text) {
    if (text.empty()) return -1;
    const auto lead = static_cast<unsigned char>(text[0]);
    // A length of 0 marks a byte that cannot start a sequence: 0x80 to 0xBF only continue one.
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC0 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF8 ? 4
                                             : 0;
    if (length == 0) return -1;
    constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    long codePoint = lead & leadBits[length];
    if (text.size() != length) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return -1;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Overlong forms are refused: C1 81 decodes to 0x41, below the 0x80 that two bytes must reach.
    constexpr long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < shortest[length] || codePoint > 0x10FFFF) return -1;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return -1;
    return codePoint;
}

TEST(Cp437, SpotGlyphs) {
    struct Case {
        std::uint8_t code;
        std::string_view glyph;
    };
    constexpr Case cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x0E, "♫"},      {0x0F, "☼"}, {0x1B, "←"},
        {0x20, " "}, {0x41, "A"}, {0x7F, "⌂"},      {0x80, "Ç"}, {0xB0, "░"},
        {0xDB, "█"}, {0xE0, "α"}, {0xFF, "\u00A0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::cp437Glyph(c.code), c.glyph) << int{c.code};
}

TEST(Cp437, PrintableAsciiShowsItself) {
    for (int code = 0x20; code < 0x7F; ++code) {
        EXPECT_EQ(pc::cp437Glyph(code), std::string(1, static_cast<char>(code))) << code;
    }
}

// One cell per code: a single code point each, and no two codes alike but the two blanks.
TEST(Cp437, EveryGlyphIsOneDistinctCodePoint) {
    std::set<long> seen;
    for (int code = 0; code < 256; ++code) {
        const long codePoint = soleCodePoint(pc::cp437Glyph(code));
        EXPECT_GE(codePoint, 0x20) << code;
        // Code 0x00 has already put the space in the set, so 0x20 would count as a repeat.
        if (code != 0x20) {
            EXPECT_TRUE(seen.insert(codePoint).second) << code;
        }
    }
}

}  // namespace
