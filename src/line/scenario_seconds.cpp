/*
 * Checks the form of a decimal number first, then its number of decimals, then its size, and only
 * then converts it to ticks in integer arithmetic, so no floating-point error enters.
 */
#include "line/scenario_seconds.h"

#include <algorithm>
#include <numeric>

namespace line {

namespace {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text fails, so "5." and ".5" are both malformed.
bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, isDigit);
}

}  // namespace

SecondsReading readSeconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) {
        return {0, SecondsProblem::malformed};
    }
    if (fraction.size() > maxFractionDigits) return {0, SecondsProblem::tooPrecise};

    pc::Ticks seconds = 0;
    for (const char digit : whole) {
        seconds = seconds * 10 + (digit - '0');
        // Tested after each digit, so a very long number stops here before it can overflow.
        if (seconds > maxWholeSeconds) return {0, SecondsProblem::tooLarge};
    }
    pc::Ticks numerator = 0;  // the fraction is numerator / 10^digits
    pc::Ticks scale = 1;
    for (const char digit : fraction) {
        numerator = numerator * 10 + (digit - '0');
        scale *= 10;
    }
    // The limit itself is allowed: "100000000.0" passes, "100000000.1" does not.
    if (seconds == maxWholeSeconds && numerator != 0) return {0, SecondsProblem::tooLarge};

    // numerator * ticksPerSecond / scale, reduced first so that the product cannot overflow.
    const pc::Ticks common = std::gcd(pc::ticksPerSecond, scale);
    const pc::Ticks product = numerator * (pc::ticksPerSecond / common);
    const pc::Ticks divisor = scale / common;
    pc::Ticks fractionTicks = product / divisor;
    // With a divisor of 4, a remainder of 2 rounds up and 1 does not.
    if (2 * (product % divisor) >= divisor) ++fractionTicks;  // half a tick rounds up
    return {seconds * pc::ticksPerSecond + fractionTicks, SecondsProblem::none};
}

}  // namespace line
