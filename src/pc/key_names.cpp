#include "pc/key_names.h"

#include <algorithm>
#include <array>

namespace pc {
namespace {

// A row of the US main key block: consecutive scan codes from the first, with the characters
// each key types unshifted and shifted.
struct KeyRow {
    std::uint8_t firstScanCode;
    std::string_view plain;
    std::string_view shifted;
};

constexpr KeyRow usRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

static_assert(std::ranges::all_of(usRows,
                                  [](const KeyRow& row) {
                                      return row.plain.size() == row.shifted.size();
                                  }),
              "each key types one character unshifted and one shifted");

struct CodeKey {
    std::uint8_t character;
    std::uint8_t scanCode;
};

// Control codes that a key of their own types, or that Ctrl types on a key other than a letter.
constexpr CodeKey controlKeys[] = {
    {0x00, 0x03},  // Ctrl+2
    {0x08, 0x0E},  // Backspace
    {0x09, 0x0F},  // Tab
    {0x0D, 0x1C},  // Enter
    {0x1B, 0x01},  // Esc
    {0x1C, 0x2B},  // Ctrl+backslash
    {0x1D, 0x1B},  // Ctrl+]
    {0x1E, 0x07},  // Ctrl+6
    {0x1F, 0x0C},  // Ctrl+-
    {0x7F, 0x0E},  // Ctrl+Backspace
};

constexpr std::array<std::uint8_t, 0x80> asciiScanCodes = [] {
    std::array<std::uint8_t, 0x80> scanCodes{};
    for (const KeyRow& row : usRows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i) {
            const auto scanCode = static_cast<std::uint8_t>(row.firstScanCode + i);
            scanCodes[static_cast<unsigned char>(row.plain[i])] = scanCode;
            scanCodes[static_cast<unsigned char>(row.shifted[i])] = scanCode;
        }
    }
    for (std::size_t code = 0x01; code <= 0x1A; ++code) {
        scanCodes[code] = scanCodes['a' + code - 1];  // Ctrl+letter
    }
    for (const CodeKey& key : controlKeys) {
        scanCodes[key.character] = key.scanCode;
    }
    return scanCodes;
}();

static_assert(std::ranges::none_of(asciiScanCodes,
                                   [](std::uint8_t scanCode) { return scanCode == 0; }),
              "some key types every ASCII code");

struct NamedKey {
    std::string_view name;
    Key key;
};

constexpr NamedKey namedKeys[] = {
    {"Esc", {0x1B, 0x01}}, {"Enter", {0x0D, 0x1C}}, {"Backspace", {0x08, 0x0E}},
    {"Tab", {0x09, 0x0F}}, {"Space", {0x20, 0x39}}, {"Up", {0, 0x48}},
    {"Down", {0, 0x50}},   {"Left", {0, 0x4B}},     {"Right", {0, 0x4D}},
    {"Home", {0, 0x47}},   {"End", {0, 0x4F}},      {"PgUp", {0, 0x49}},
    {"PgDn", {0, 0x51}},   {"Ins", {0, 0x52}},      {"Del", {0, 0x53}},
};

// F1..F10 alone and with each shift key; the BIOS gives every bank ten consecutive scan codes.
struct FunctionKeyBank {
    std::string_view prefix;
    std::uint8_t f1ScanCode;
};

constexpr FunctionKeyBank functionKeyBanks[] = {
    {"", 0x3B}, {"shift-", 0x54}, {"ctrl-", 0x5E}, {"alt-", 0x68}};

// 1..10 for "F1".."F10", else 0.
int functionKeyNumber(std::string_view name) {
    if (name == "F10") return 10;
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        return name[1] - '0';
    }
    return 0;
}

}  // namespace

Key keyForCharacter(std::uint8_t character) {
    return {character,
            character < asciiScanCodes.size() ? asciiScanCodes[character] : std::uint8_t{0}};
}

std::optional<Key> keyByName(std::string_view name) {
    for (const NamedKey& named : namedKeys) {
        if (name == named.name) return named.key;
    }
    for (const FunctionKeyBank& bank : functionKeyBanks) {
        if (!name.starts_with(bank.prefix)) continue;
        if (const int number = functionKeyNumber(name.substr(bank.prefix.size())); number != 0) {
            return Key{0, static_cast<std::uint8_t>(bank.f1ScanCode + number - 1)};
        }
    }
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F) {
        return keyForCharacter(static_cast<std::uint8_t>(name[0]));
    }
    return std::nullopt;
}

}  // namespace pc
