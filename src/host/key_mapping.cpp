#include "host/key_mapping.h"

#include <curses.h>

#include <array>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/key_names.h"

namespace host {

namespace {

struct ExtendedKey {
    int curses;
    std::uint8_t character;
    std::uint8_t scanCode;
};

// Keys that ncurses reports as key codes. Terminals of the xterm family report Shift+F1 to
// F12 as F13 to F24, Ctrl as F25 to F36 and Alt as F49 to F60.
constexpr std::array<ExtendedKey, 15> editingKeys{{
    {KEY_UP, 0, 0x48},
    {KEY_DOWN, 0, 0x50},
    {KEY_LEFT, 0, 0x4B},
    {KEY_RIGHT, 0, 0x4D},
    {KEY_HOME, 0, 0x47},
    {KEY_END, 0, 0x4F},
    {KEY_PPAGE, 0, 0x49},
    {KEY_NPAGE, 0, 0x51},
    {KEY_IC, 0, 0x52},
    {KEY_DC, 0, 0x53},
    {KEY_BACKSPACE, 0x08, 0x0E},
    {KEY_ENTER, 0x0D, 0x1C},
    {KEY_BTAB, 0, 0x0F},  // Shift+Tab
    {KEY_B2, 0, 0x4C},    // keypad centre
    {KEY_LL, 0, 0x4F},
}};

struct FunctionKeyGroup {
    int firstCurses;         // ncurses number of F1 in this group
    std::uint8_t firstScan;  // scan code of F1 in this group
};

constexpr std::array<FunctionKeyGroup, 4> functionKeyGroups{{
    {1, 0x3B},   // F1-F10
    {13, 0x54},  // Shift
    {25, 0x5E},  // Ctrl
    {49, 0x68},  // Alt
}};

// The code page 437 byte of a character typed outside ASCII, if that code page has it.
std::optional<std::uint8_t> cp437Byte(wchar_t c) {
    char utf8[5] = {};
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (u >> 6));
        utf8[1] = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | (u >> 12));
        utf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        return std::nullopt;
    }
    for (int code = 0x80; code < 0x100; ++code) {
        if (pc::cp437Glyph(static_cast<std::uint8_t>(code)) == utf8) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<pc::Key> pcKeyFor(int code, bool isKeyCode) {
    if (isKeyCode) {
        for (const auto& key : editingKeys) {
            if (key.curses == code) return pc::Key{key.character, key.scanCode};
        }
        for (const auto& group : functionKeyGroups) {
            const int number = code - KEY_F(group.firstCurses) + 1;
            if (number >= 1 && number <= 10) {
                return pc::Key{0, static_cast<std::uint8_t>(group.firstScan + number - 1)};
            }
        }
        return std::nullopt;
    }
    if (code == 0x7F) return pc::Key{0x08, 0x0E};  // the terminal's Backspace is DEL
    // With nonl() the terminal's Enter comes as CR; LF is Ctrl+J, which the PC types as 0Ah.
    if (code >= 0 && code < 0x80) {
        return pc::keyForCharacter(static_cast<std::uint8_t>(code));
    }
    if (const auto byte = cp437Byte(static_cast<wchar_t>(code))) return pc::Key{*byte, 0};
    return std::nullopt;
}

}  // namespace host
