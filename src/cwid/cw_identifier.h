#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "comport/adapter.h"

namespace cwid {

// The identification text as it stands in the program's data: ten bytes, the text ending at
// the first "$". An operator puts their call in by replacing these bytes in a copy of the data.
using CwIdMessage = std::array<char, 10>;
inline constexpr CwIdMessage cwIdMessage{'D', 'E', ' ', 'U', 'R', 'C', 'A', 'L', 'L', '$'};
inline constexpr std::uint16_t cwUnitCount = 16000;  // loop iterations in one Morse unit

// One character's Morse elements in sending order: high nibble key-down units (1 dot, 3
// dash), low nibble key-up units after it (1 inside the character, 2 after the last, which
// the delay makes 3). Unused element bytes are 00h.
struct MorseEntry {
    std::uint8_t character;
    std::array<std::uint8_t, 6> elements;
};

inline constexpr std::uint8_t morseTableEnd = 0xFF;

struct MorseTable {
    std::array<MorseEntry, 41> entries;
    std::uint8_t end = morseTableEnd;
};

// clang-format off
inline constexpr MorseTable morseTable{{{
    {'A', {0x11, 0x32}},                   {'B', {0x31, 0x11, 0x11, 0x12}},
    {'C', {0x31, 0x11, 0x31, 0x12}},       {'D', {0x31, 0x11, 0x12}},
    {'E', {0x12}},                         {'F', {0x11, 0x11, 0x31, 0x12}},
    {'G', {0x31, 0x31, 0x12}},             {'H', {0x11, 0x11, 0x11, 0x12}},
    {'I', {0x11, 0x12}},                   {'J', {0x11, 0x31, 0x31, 0x32}},
    {'K', {0x31, 0x11, 0x32}},             {'L', {0x11, 0x31, 0x11, 0x12}},
    {'M', {0x31, 0x32}},                   {'N', {0x31, 0x12}},
    {'O', {0x31, 0x31, 0x32}},             {'P', {0x11, 0x31, 0x31, 0x12}},
    {'Q', {0x31, 0x31, 0x11, 0x32}},       {'R', {0x11, 0x31, 0x12}},
    {'S', {0x11, 0x11, 0x12}},             {'T', {0x32}},
    {'U', {0x11, 0x11, 0x32}},             {'V', {0x11, 0x11, 0x11, 0x32}},
    {'W', {0x11, 0x31, 0x32}},             {'X', {0x31, 0x11, 0x11, 0x32}},
    {'Y', {0x31, 0x11, 0x31, 0x32}},       {'Z', {0x31, 0x31, 0x11, 0x12}},
    {'1', {0x11, 0x31, 0x31, 0x31, 0x32}}, {'2', {0x11, 0x11, 0x31, 0x31, 0x32}},
    {'3', {0x11, 0x11, 0x11, 0x31, 0x32}}, {'4', {0x11, 0x11, 0x11, 0x11, 0x32}},
    {'5', {0x11, 0x11, 0x11, 0x11, 0x12}}, {'6', {0x31, 0x11, 0x11, 0x11, 0x12}},
    {'7', {0x31, 0x31, 0x11, 0x11, 0x12}}, {'8', {0x31, 0x31, 0x31, 0x11, 0x12}},
    {'9', {0x31, 0x31, 0x31, 0x31, 0x12}}, {'0', {0x31, 0x31, 0x31, 0x31, 0x32}},
    {'.', {0x11, 0x31, 0x11, 0x31, 0x11, 0x32}}, {',', {0x31, 0x31, 0x11, 0x11, 0x31, 0x32}},
    {'-', {0x31, 0x11, 0x11, 0x11, 0x32}}, {'?', {0x11, 0x11, 0x31, 0x31, 0x11, 0x12}},
    {'/', {0x31, 0x11, 0x11, 0x31, 0x12}},
}}};
// clang-format on

constexpr bool everyRecordEnds() {
    for (const auto& entry : morseTable.entries) {
        bool ends = false;
        for (const std::uint8_t e : entry.elements)
            ends = ends || (e & 0x0F) == 2;
        if (!ends) return false;
    }
    return true;
}
static_assert(everyRecordEnds(), "each record has its last element, key-up 2");

// Whether the table holds a record for the character, byte for byte.
constexpr bool hasMorseRecord(char character) {
    for (const auto& entry : morseTable.entries) {
        if (entry.character == static_cast<std::uint8_t>(character)) return true;
    }
    return false;
}

void cwDelay(comport::Adapter& adapter, std::uint8_t units);  // 2 waits 3 units

// Keys a "$"-terminated text in Morse with the line's break condition, after a 10-unit lead-in.
void sendMorseText(comport::Adapter& adapter, std::string_view text);
// Keys the identification text held in `message`, the program's data: the built-in ten bytes or
// a text an operator put in its place.
void sendCwId(comport::Adapter& adapter, std::string_view message);

}  // namespace cwid
