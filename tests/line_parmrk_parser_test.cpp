// The device's marked input stream: plain bytes, the doubled FFh, characters with errors and
// breaks, cut anywhere between reads; and the LSR bits each marked character becomes.
#include "line/parmrk_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/uart_registers.h"

namespace {

using line::InputMark;
using line::MarkedCharacter;
using Bytes = std::vector<std::uint8_t>;
using Characters = std::vector<MarkedCharacter>;

constexpr MarkedCharacter plain(std::uint8_t c) {
    return {c, InputMark::none};
}
constexpr MarkedCharacter error(std::uint8_t c) {
    return {c, InputMark::error};
}
// The stream marks a break and a bad NUL with the same bytes, FF 00 00, so the parser cannot tell
// them apart; the error counts decide later.
constexpr MarkedCharacter breakOrError() {
    return {0x00, InputMark::breakOrError};
}

struct StreamCase {
    const char* what;
    Bytes input;
    Characters characters;
};

// After FFh, a second FFh means one data byte FFh, and 00h announces a marked character in the
// byte after it. Thus FF 00 FF is a single error on FFh, not the start of another mark. With any
// other follower, both bytes are kept as plain data.
const StreamCase streamCases[] = {
    {"plain bytes, NUL among them",
     {0x1F, 0x00, 0x14, 0x7F},
     {plain(0x1F), plain(0), plain(0x14), plain(0x7F)}},
    {"a data byte FFh comes doubled",
     {0x41, 0xFF, 0xFF, 0x42},
     {plain(0x41), plain(0xFF), plain(0x42)}},
    {"two FFh in a row", {0xFF, 0xFF, 0xFF, 0xFF}, {plain(0xFF), plain(0xFF)}},
    {"a character with an error",
     {0x41, 0xFF, 0x00, 0x13, 0x42},
     {plain(0x41), error(0x13), plain(0x42)}},
    {"an error on FFh itself", {0xFF, 0x00, 0xFF}, {error(0xFF)}},
    {"a break", {0xFF, 0x00, 0x00, 0x08}, {breakOrError(), plain(0x08)}},
    {"marks back to back",
     {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x05, 0xFF, 0xFF},
     {breakOrError(), error(0x05), plain(0xFF)}},
    {"FFh followed by what no driver writes", {0xFF, 0x41}, {plain(0xFF), plain(0x41)}},
};

TEST(ParmrkParser, EachStreamGivesItsCharactersWhereverTheReadsEnd) {
    for (const auto& c : streamCases) {
        SCOPED_TRACE(c.what);
        // Whole, and cut at every point: a mark split between two reads is still one mark.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            SCOPED_TRACE("cut after " + std::to_string(cut));
            // A new parser for each cut keeps state from leaking between rounds. Both feeds append
            // to the same output, and the first and last cuts make one of them empty, which must
            // change nothing.
            line::ParmrkParser parser;
            Characters out;
            parser.feed(std::span(c.input).first(cut), out);
            parser.feed(std::span(c.input).subspan(cut), out);
            EXPECT_EQ(out, c.characters);
        }
    }
}

// The input stops after FF 00, with the marked character still to come. If reset kept that state,
// the 42h read next would come out as error(0x42) rather than plain. The 41h delivered earlier
// stays in the output.
TEST(ParmrkParser, ResetForgetsAMarkCutOffByALostDevice) {
    line::ParmrkParser parser;
    Characters out;
    parser.feed(Bytes{0x41, 0xFF, 0x00}, out);
    parser.reset();
    parser.feed(Bytes{0x42}, out);
    EXPECT_EQ(out, (Characters{plain(0x41), plain(0x42)}));
}

constexpr std::uint8_t overrunBit = pc::lsr::overrun, parityBit = pc::lsr::parityError,
                       framingBit = pc::lsr::framingError, breakBit = pc::lsr::breakInterrupt;

// `counts` holds the errors tallied before the call and `left` what must remain after it, so each
// case checks both the bits returned and which count was used up.
struct ErrorBitsCase {
    const char* what;
    MarkedCharacter received;
    line::ErrorCounts counts;
    std::uint8_t bits;
    line::ErrorCounts left;
};

// One error mark uses up one kind of count, framing before parity: with one of each, the character
// gets the framing bit and the parity count stays for a later one. The ambiguous mark is a break
// only if a break is counted; with just a parity error counted, it is a NUL with bad parity.
// Overruns are independent of marks: three of them set one bit on the next character and drop to
// zero together.
const ErrorBitsCase errorBitsCases[] = {
    {"plain", plain(0x41), {}, 0, {}},
    {"framing counted", error(0x41), {.framing = 1}, framingBit, {}},
    {"parity counted", error(0x41), {.parity = 1}, parityBit, {}},
    {"framing taken before parity",
     error(0x41),
     {.framing = 1, .parity = 1},
     framingBit,
     {.parity = 1}},
    {"a break counted", breakOrError(), {.breaks = 1}, breakBit | framingBit, {}},
    {"no break counted: an error on NUL", breakOrError(), {.parity = 1}, parityBit, {}},
    {"an error mark leaves the break count",
     error(0x00),
     {.framing = 1, .breaks = 1},
     framingBit,
     {.breaks = 1}},
    {"overruns mark the next character, once", plain(0x41), {.overruns = 3}, overrunBit, {}},
    {"overrun and framing",
     error(0x41),
     {.framing = 1, .overruns = 1},
     overrunBit | framingBit,
     {}},
    {"marked but nothing counted yet", error(0x41), {}, framingBit, {}},
};

TEST(LineErrorBits, MarkedCharactersTakeTheCountThatExplainsThem) {
    for (const auto& c : errorBitsCases) {
        SCOPED_TRACE(c.what);
        // The call changes the counts through the pointer, so it works on a copy of the constant
        // table's entry.
        line::ErrorCounts counts = c.counts;
        EXPECT_EQ(line::lineErrorBits(c.received, &counts), c.bits);
        EXPECT_EQ(counts.framing, c.left.framing);
        EXPECT_EQ(counts.parity, c.left.parity);
        EXPECT_EQ(counts.breaks, c.left.breaks);
        EXPECT_EQ(counts.overruns, c.left.overruns);
    }
}

// A null pointer means there are no counts to consult, so the mark alone decides. The ambiguous
// mark is then taken as a break, which sets the framing bit as well.
TEST(LineErrorBits, WithoutCountsAMarkIsAFramingErrorAndNulMarkABreak) {
    EXPECT_EQ(line::lineErrorBits(plain(0x41), nullptr), 0);
    EXPECT_EQ(line::lineErrorBits(error(0x41), nullptr), framingBit);
    EXPECT_EQ(line::lineErrorBits(breakOrError(), nullptr), breakBit | framingBit);
}

}  // namespace
