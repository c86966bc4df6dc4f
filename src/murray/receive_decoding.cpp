/*
 * Turns a received byte and its line status into at most one character to show. Line errors are
 * settled first, then the mode flag picks ASCII or Murray. The case shift and the marks of runs
 * already shown last between calls in the caller's flags, so entries must come in order of
 * arrival.
 */
#include "murray/receive_decoding.h"

#include "murray/code_tables.h"
#include "pc/uart_registers.h"

namespace murray {

namespace {

std::optional<std::uint8_t> markOnce(TerminalFlags& flags, std::uint8_t shownFlag) {
    if (flags.has(shownFlag)) return std::nullopt;
    flags.set(shownFlag);
    return markerGlyph;
}

std::optional<std::uint8_t> decodeAscii(std::uint8_t byte, TerminalFlags& flags) {
    if (byte > 0x1F || byte == 0x0D || byte == 0x0A) {
        flags.clear(TerminalFlags::controlMarkShown);
        return byte;
    }
    return markOnce(flags, TerminalFlags::controlMarkShown);
}

std::optional<std::uint8_t> decodeMurray(std::uint8_t byte, TerminalFlags& flags) {
    const std::uint8_t code = byte & 0x1F;
    if (code == FIGS) {
        flags.set(TerminalFlags::figuresShift);
        return std::nullopt;
    }
    if (code == LTRS) {
        flags.clear(TerminalFlags::figuresShift);
        return std::nullopt;
    }
    // Code 17h shows Q in letters case but 1 in figures case.
    const CodeTable& table = flags.has(TerminalFlags::figuresShift) ? figuresTable : lettersTable;
    if (table[code] == 0x00) return std::nullopt;
    return table[code];
}

}  // namespace

std::optional<std::uint8_t> decodeReceived(const comport::RingEntry& entry, TerminalFlags& flags) {
    // Returns before any flag changes, so an overrun neither ends a run nor shifts the case.
    if (entry.lineStatus & pc::lsr::overrun) return std::nullopt;
    if (entry.lineStatus & pc::lsr::framingError)
        return markOnce(flags, TerminalFlags::framingMarkShown);
    flags.clear(TerminalFlags::framingMarkShown);
    if (flags.has(TerminalFlags::asciiMode)) return decodeAscii(entry.dataByte, flags);
    return decodeMurray(entry.dataByte, flags);
}

}  // namespace murray
