// The PARMRK parser on any input cut into reads at any points: the characters it gives do not
// depend on where the reads were cut, a plain stream comes through as it is, and the error
// bits it derives are LSR error bits, for marked characters only, that never drive a count
// below zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "line/parmrk_parser.h"
#include "pc/uart_registers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the cuts and the counts; the rest is the device's input.
    const std::uint8_t control = data[0];
    const std::span<const std::uint8_t> input(data + 1, size - 1);

    line::ParmrkParser whole;
    std::vector<line::MarkedCharacter> expected;
    whole.feed(input, expected);

    line::ParmrkParser pieces;
    std::vector<line::MarkedCharacter> got;
    std::size_t at = 0, step = 1 + (control & 7);
    while (at < input.size()) {
        const std::size_t length = std::min(step, input.size() - at);
        pieces.feed(input.subspan(at, length), got);
        at += length;
        step = 1 + (input[at - 1] + control) % 9;
    }
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(expected.size() <= input.size());

    bool plain = true;
    for (const std::uint8_t byte : input)
        plain = plain && byte != 0xFF;
    if (plain) {
        FUZZ_CHECK(expected.size() == input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            FUZZ_CHECK(expected[i].character == input[i] &&
                       expected[i].mark == line::InputMark::none);
    }

    line::ErrorCounts counts{control & 3, (control >> 2) & 3, (control >> 4) & 3,
                             (control >> 6) & 3};
    for (const auto& character : expected) {
        const line::ErrorCounts before = counts;
        const bool useCounts = (character.character & 1) == 0;
        const std::uint8_t bits = line::lineErrorBits(character, useCounts ? &counts : nullptr);
        FUZZ_CHECK((bits & ~pc::lsr::errors) == 0);
        FUZZ_CHECK(counts.framing >= 0 && counts.parity >= 0 && counts.breaks >= 0 &&
                   counts.overruns >= 0);
        FUZZ_CHECK(counts.framing <= before.framing && counts.parity <= before.parity &&
                   counts.breaks <= before.breaks && counts.overruns <= before.overruns);
        FUZZ_CHECK(character.mark != line::InputMark::none || !(bits & ~pc::lsr::overrun));
        FUZZ_CHECK(character.mark == line::InputMark::none || (bits & ~pc::lsr::overrun));
    }
    return 0;
}
