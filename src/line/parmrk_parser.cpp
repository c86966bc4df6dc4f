#include "line/parmrk_parser.h"

#include "pc/uart_registers.h"

namespace line {

namespace {
constexpr std::uint8_t escapeByte = 0xFF;
// A break as the 8250 shows it: with a framing error, since its stop bit was a space too.
constexpr std::uint8_t breakBits = pc::lsr::breakInterrupt | pc::lsr::framingError;
}  // namespace

void ParmrkParser::feed(std::span<const std::uint8_t> input, std::vector<MarkedCharacter>& out) {
    for (const std::uint8_t byte : input) {
        switch (state_) {
            case State::plain:
                if (byte == escapeByte) {
                    state_ = State::escape;
                } else {
                    out.push_back({byte, InputMark::none});
                }
                break;
            case State::escape:
                if (byte == 0x00) {
                    state_ = State::marked;
                } else {
                    // \377 \377 is the data byte; anything else after \377 is no mark the
                    // driver makes, so both are taken as data.
                    out.push_back({escapeByte, InputMark::none});
                    if (byte != escapeByte) out.push_back({byte, InputMark::none});
                    state_ = State::plain;
                }
                break;
            case State::marked:
                out.push_back({byte, byte == 0x00 ? InputMark::breakOrError : InputMark::error});
                state_ = State::plain;
                break;
        }
    }
}

std::uint8_t lineErrorBits(const MarkedCharacter& received, ErrorCounts* counts) {
    std::uint8_t bits = 0;
    if (counts && counts->overruns > 0) {
        bits |= pc::lsr::overrun;
        counts->overruns = 0;
    }
    if (received.mark == InputMark::none) return bits;
    if (!counts) {
        return bits |
               (received.mark == InputMark::breakOrError ? breakBits : pc::lsr::framingError);
    }
    if (received.mark == InputMark::breakOrError && counts->breaks > 0) {
        --counts->breaks;
        return bits | breakBits;
    }
    if (counts->framing > 0) {
        --counts->framing;
        return bits | pc::lsr::framingError;
    }
    if (counts->parity > 0) {
        --counts->parity;
        return bits | pc::lsr::parityError;
    }
    // Marked, yet nothing counted for it: the counts were read too early; say what it looks like.
    return bits | (received.mark == InputMark::breakOrError ? breakBits : pc::lsr::framingError);
}

}  // namespace line
