#pragma once
#include <array>
#include <cstdint>

namespace murray {

inline constexpr std::uint8_t FIGS = 27;
inline constexpr std::uint8_t LTRS = 31;
inline constexpr std::uint8_t carriageReturnCode = 8;
inline constexpr std::uint8_t lineFeedCode = 2;

using CodeTable = std::array<std::uint8_t, 32>;

// ITA2 letters, and the US teletype figures (the bell position S shows 0Eh). 00h is nothing to
// show; the entries of FIGS and LTRS are never looked up.
inline constexpr CodeTable lettersTable{
    0x00, 'E', 0x0A, 'A', ' ', 'S', 'I', 'U', 0x0D, 'D', 'R', 'J', 'N', 'F', 'C', 'K',
    'T',  'Z', 'L',  'W', 'H', 'Y', 'P', 'Q', 'O',  'B', 'G', ' ', 'M', 'X', 'V', ' ',
};
inline constexpr CodeTable figuresTable{
    0x00, '3', 0x0A, '-', ' ', 0x0E, '8', '7', 0x0D, '$', '4', '\'', ',', '!', ':', '(',
    '5',  '"', ')',  '2', '#', '6',  '0', '1', '9',  '?', '&', ' ',  '.', '/', ';', ' ',
};

// asciiToMurrayTable entries: a flag in the high bits and the code in the low five.
inline constexpr std::uint8_t noCode = 0x80;
inline constexpr std::uint8_t figuresCase = 0x40;
inline constexpr std::uint8_t eitherCase = 0x20;
inline constexpr std::uint8_t murrayCodeMask = 0x1F;

using EncodingTable = std::array<std::uint8_t, 128>;

// Derived from the two code tables: letters of either case take the capital's letters code,
// the figures characters 21h-3Fh their figures code, LF, CR and space are either case, the
// grave accent borrows the apostrophe, and everything else has no code.
constexpr EncodingTable deriveAsciiToMurray() {
    EncodingTable table{};
    for (auto& entry : table)
        entry = noCode;
    for (std::uint8_t code = 0; code < 32; ++code) {
        if (code == FIGS || code == LTRS) continue;
        const std::uint8_t letter = lettersTable[code];
        if (letter >= 'A' && letter <= 'Z') {
            table[letter] = code;
            table[letter + 0x20] = code;
        }
        const std::uint8_t figure = figuresTable[code];
        if (figure >= 0x21 && figure <= 0x3F) table[figure] = figuresCase | code;
    }
    for (const std::uint8_t c : {0x0A, 0x0D, 0x20}) {
        for (std::uint8_t code = 0; code < 32; ++code) {
            if (code != FIGS && code != LTRS && lettersTable[code] == c)
                table[c] = eitherCase | code;
        }
    }
    table['`'] = table['\''];
    return table;
}

inline constexpr EncodingTable asciiToMurrayTable = deriveAsciiToMurray();

constexpr int countEntries(std::uint8_t flags) {
    int n = 0;
    for (const std::uint8_t entry : asciiToMurrayTable) {
        if ((entry & (noCode | figuresCase | eitherCase)) == flags) ++n;
    }
    return n;
}

static_assert(countEntries(0) == 52, "26 letters in two cases");
static_assert(countEntries(figuresCase) == 26, "25 figures characters and the grave accent");
static_assert(countEntries(eitherCase) == 3, "LF, CR and space");
static_assert(countEntries(noCode) == 47);
static_assert(asciiToMurrayTable['1'] == 0x57 && asciiToMurrayTable['.'] == 0x5C);
static_assert(asciiToMurrayTable['`'] == 0x4B);

}  // namespace murray
