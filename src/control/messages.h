/*
 * Holds the screen texts, each closed by the "$" that ends a DOS string and is not shown; a "$"
 * inside a text would cut it short.
 */
#pragma once
#include <string_view>

namespace control {

// Printed from row 3, the line breaks put F1 on row 6, F2 on 8, F3 on 10 and F10 on 12.
inline constexpr std::string_view menuText =
    "Teletype Terminal Program\r\n\r\n\r\n"
    "F1: Murray 45 baud, 5 data bits, 2 stop bits, parity N\r\n\r\n"
    "F2: Murray 74 baud, 5 data bits, 2 stop bits, parity N\r\n\r\n"
    "F3: Ascii 110 baud, 7 data bits, 2 stop bits, parity S\r\n\r\n"
    "F10: END Program$";
// Has no line break because it is drawn on the bottom row, where a line feed would scroll the
// screen.
inline constexpr std::string_view functionKeyLine = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END$";
inline constexpr std::string_view displayMessage =
    "\r\nYour display must be configured for 80 column width.\r\n$";
inline constexpr std::string_view adapterMessage =
    "\r\nNo communications adapter address in system.\r\n$";
inline constexpr std::string_view timeOutFirstLine =
    "\r\nTime-out error on communications adapter. Check your modem/TU\r\n$";
inline constexpr std::string_view timeOutSecondLine =
    "and press any key to retry (Esc key to end).\r\n$";
inline constexpr std::string_view transmittingMessage = "Transmitting...$";
inline constexpr std::string_view receivingMessage = "Receiving...$";

}  // namespace control
