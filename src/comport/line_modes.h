#pragma once
#include <array>
#include <cstdint>

#include "pc/uart_registers.h"

namespace comport {

enum class CodeKind : std::uint8_t { murray = 1, ascii = 2 };

struct LineMode {
    std::uint8_t divisorHigh;
    std::uint8_t divisorLow;
    std::uint8_t lineControl;
    std::uint8_t codeKind;  // 2 is ASCII, any other value Murray code
    bool isAscii() const { return codeKind == static_cast<std::uint8_t>(CodeKind::ascii); }
};

// The three line modes, chosen by F1, F2 and F3, stored as four byte columns.
struct LineModeTable {
    static constexpr int rows = 3;
    std::array<std::uint8_t, rows> divisorHigh;
    std::array<std::uint8_t, rows> divisorLow;
    std::array<std::uint8_t, rows> lineControl;
    std::array<std::uint8_t, rows> codeKind;

    constexpr LineMode row(int index) const {
        return {divisorHigh[index], divisorLow[index], lineControl[index], codeKind[index]};
    }
};

// 45.00 and 74.04 baud Murray (5 bits, 1.5 stop bits); 110.03 baud ASCII (7 bits, space
// parity, 2 stop bits). Rates are 115200 / divisor.
inline constexpr LineModeTable lineModeTable{
    {10, 6, 4},
    {0, 20, 23},
    {0x04, 0x04, 0x3E},
    {1, 1, 2},
};

static_assert(lineModeTable.row(0).divisorHigh * 256 + lineModeTable.row(0).divisorLow == 2560);
static_assert(lineModeTable.row(1).divisorHigh * 256 + lineModeTable.row(1).divisorLow == 1556);
static_assert(lineModeTable.row(2).divisorHigh * 256 + lineModeTable.row(2).divisorLow == 1047);
static_assert(lineModeTable.row(0).lineControl == (pc::lcr::fiveDataBits | pc::lcr::stopBits));
static_assert(lineModeTable.row(2).lineControl ==
              (pc::lcr::sevenDataBits | pc::lcr::stopBits | pc::lcr::parityEnable |
               pc::lcr::evenParity | pc::lcr::stickParity));  // space parity

}  // namespace comport
