/*
 * Echoes a typed key in the window and sends it, as ASCII or as Murray code by the mode flag. In
 * Murray a shift code goes out first, but only when the key's case differs from the one in the
 * flags. That flag bit is also the one receive decoding uses for its case.
 */
#include "murray/transmit_encoding.h"

#include "comport/port_control.h"
#include "console/alert_tone.h"
#include "murray/code_tables.h"

namespace murray {

namespace {
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

void transmitMurray(comport::Adapter& adapter, console::WindowFlags& window, TerminalFlags& flags,
                    std::uint8_t c) {
    const std::uint8_t entry = asciiToMurrayTable[c];
    // Tested before the echo and the shift, so a refused key changes neither window nor case.
    if (entry & noCode) {
        console::beep(adapter.pc);
        return;
    }
    console::windowPutChar(adapter.pc, window, c);
    if (entry & eitherCase) {
        // no shift: the code means the same in both cases
    } else if (entry & figuresCase) {
        // From letters case, "1" (entry 57h) sends 1Bh, then 17h; a "2" after it sends only 13h.
        if (!flags.has(TerminalFlags::figuresShift)) {
            comport::sendByte(adapter, FIGS);
            flags.set(TerminalFlags::figuresShift);
        }
    } else if (flags.has(TerminalFlags::figuresShift)) {
        comport::sendByte(adapter, LTRS);
        flags.clear(TerminalFlags::figuresShift);
    }
    const std::uint8_t code = entry & murrayCodeMask;
    comport::sendByte(adapter, code);
    if (code == carriageReturnCode) {
        comport::sendByte(adapter, lineFeedCode);
        console::windowPutChar(adapter.pc, window, lf);
    }
}

void transmitAscii(comport::Adapter& adapter, console::WindowFlags& window, std::uint8_t c) {
    console::windowPutChar(adapter.pc, window, c);
    comport::sendByte(adapter, c);
    if (c == cr) {
        comport::sendByte(adapter, lf);
        console::windowPutChar(adapter.pc, window, lf);
    }
}

}  // namespace

void transmitTypedKey(comport::Adapter& adapter, console::WindowFlags& window, TerminalFlags& flags,
                      std::uint8_t key) {
    // Seven bits keep the index inside the 128 entries of asciiToMurrayTable.
    const auto c = static_cast<std::uint8_t>(key & 0x7F);
    if (flags.has(TerminalFlags::asciiMode)) {
        transmitAscii(adapter, window, c);
    } else {
        transmitMurray(adapter, window, flags, c);
    }
}

}  // namespace murray
