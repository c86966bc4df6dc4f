#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace channel {

// How a sender shifts around a space.
enum class SpaceShifts {
    keepCase,        // the case holds across a space: one FIGS before "599 599"
    figsAfterSpace,  // a FIGS again before figures after a space: any receiver reads it
    // The sender counts on the receiver unshifting on space: it takes the case to be letters
    // after a space, so figures get a FIGS again and letters no LTRS.
    countOnUnshift,
};

// Text as a station sends it in Murray code: LTRS first, a case shift before each character
// of the other case (and around spaces as `shifts` says), CR LF for each line end ('\n').
// Characters without a code are left out.
std::vector<std::uint8_t> murrayCodesOf(std::string_view text,
                                        SpaceShifts shifts = SpaceShifts::keepCase);

// Text as a station sends it in 7-bit ASCII: CR LF for each line end.
std::vector<std::uint8_t> asciiCodesOf(std::string_view text);

// What a terminal that copied the Murray codes perfectly would print: capitals, the characters
// that have a code, '\n' for each line end.
std::string murrayPrintable(std::string_view text);

// What a terminal that unshifts on a blank (as minimodem does) prints from the codes: the
// figures case ends at each blank, so a figure after one prints as its letter unless the
// sender shifted again.
std::string printedUnshiftingOnSpace(const std::vector<std::uint8_t>& codes);

// A text of our own of at least `characters` characters (lines of at most 64), made of words
// that RTTY operators send, with call signs and numbers unless `figures` is false, the same
// for the same seed.
std::string stationText(std::size_t characters, std::uint32_t seed, bool figures = true);

// Contest exchanges of at least `characters` characters, a line each ("K1ABC 599 017 017 W2XYZ",
// "TU W2XYZ TEST"), the same for the same seed: figures and letters meeting at spaces.
std::string contestExchanges(std::size_t characters, std::uint32_t seed);

}  // namespace channel
