#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace line {

// How the terminal driver marked a character in its input (PARMRK): \377 \0 X is a character X
// with a framing or parity error; \377 \0 \0 is a break, or such an error on a NUL, which the
// stream alone cannot tell apart; a data byte \377 comes doubled.
enum class InputMark : std::uint8_t { none, error, breakOrError };

struct MarkedCharacter {
    std::uint8_t character = 0;
    InputMark mark = InputMark::none;
    friend bool operator==(const MarkedCharacter&, const MarkedCharacter&) = default;
};

// Takes the device's input as it is read, in pieces of any size: a mark cut by the end of a
// read is completed by the next.
class ParmrkParser {
  public:
    // Appends each character completed by `input` to `out`.
    void feed(std::span<const std::uint8_t> input, std::vector<MarkedCharacter>& out);
    void reset() { state_ = State::plain; }

  private:
    enum class State : std::uint8_t { plain, escape, marked };
    State state_ = State::plain;
};

// The driver's error counts (TIOCGICOUNT) not yet given to a character. The counts tell what
// the marks do not: which error a marked character had, and whether \377 \0 \0 was a break.
struct ErrorCounts {
    long framing = 0;
    long parity = 0;
    long breaks = 0;
    long overruns = 0;  // characters lost in the chip or the driver's buffer
};

// The UART's LSR error bits for a received character, taking the count that explains its mark:
// a break as the 8250 shows it (break and framing error), a framing error before a parity error
// when both are counted. `counts` null: the driver keeps none, so a mark counts as a framing
// error and \377 \0 \0 as a break. Overruns since the last character mark this one.
std::uint8_t lineErrorBits(const MarkedCharacter& received, ErrorCounts* counts);

}  // namespace line
