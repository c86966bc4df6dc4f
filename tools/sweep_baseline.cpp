/*
 * Loads a table of error counts from tab-separated text, writes it back, and judges a new
 * measurement against it. Reading joins size and condition with a tab into the map key, and
 * writing splits the key at its first tab, so both must agree on that form. Comment lines are
 * dropped on reading, and rows come out in key order. A verdict looks up the key, then tests the
 * measured errors against a band computed from the stored count.
 */
#include "sweep_baseline.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "pc/user_error.h"

namespace channel {

SweepBaseline readSweepBaseline(std::istream& in, const std::string& name) {
    SweepBaseline baseline;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const std::string at = name + ":" + std::to_string(number) + ": ";
        std::istringstream fields(line);
        std::string size, errors, characters, condition;
        // The last getline has no tab delimiter, so the condition takes the rest of the line.
        if (!std::getline(fields, size, '\t') || !std::getline(fields, errors, '\t') ||
            !std::getline(fields, characters, '\t') || !std::getline(fields, condition) ||
            size.empty() || condition.empty())
            throw pc::UserError(at + "not SIZE, ERRORS, CHARACTERS and CONDITION between tabs");
        const auto count = [&](const std::string& text) {
            // stoull alone would accept leading spaces, a sign or trailing text.
            if (text.empty() ||
                !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
                throw pc::UserError(at + "\"" + text + "\" is not a count");
            return static_cast<std::size_t>(std::stoull(text));
        };
        const SweepCount counts{count(errors), count(characters)};
        if (counts.errors > counts.characters && counts.characters > 0)
            throw pc::UserError(at + "more errors than characters");
        if (!baseline.emplace(size + "\t" + condition, counts).second)
            throw pc::UserError(at + "the condition is there twice");
    }
    return baseline;
}

void writeSweepBaseline(std::ostream& out, const SweepBaseline& baseline) {
    for (const auto& [key, count] : baseline) {
        const auto tab = key.find('\t');
        out << key.substr(0, tab) << '\t' << count.errors << '\t' << count.characters << '\t'
            << key.substr(tab + 1) << '\n';
    }
}

SweepBand sweepBandOf(const SweepCount& base) {
    const double k = static_cast<double>(base.errors);
    // A condition with no characters sent (what is printed from noise alone) counts what it
    // printed: a Poisson count.
    const double p =
        base.characters == 0 ? 0 : std::min(1.0, k / static_cast<double>(base.characters));
    const double width = 3 * std::sqrt(k * (1 - p)) + 3;
    // Rounding inwards keeps whole counts inside the band: 100 errors in 400 characters give a
    // width of about 28.98, so 72 to 128. Clamping comes before the cast because a negative double
    // has no defined unsigned value.
    return {static_cast<std::size_t>(std::max(0.0, std::ceil(k - width))),
            static_cast<std::size_t>(std::floor(k + width))};
}

SweepVerdict judged(const SweepBaseline& baseline, const std::string& key,
                    const SweepCount& measured) {
    const auto base = baseline.find(key);
    if (base == baseline.end()) return SweepVerdict::missing;
    // The band is scaled to the baseline's characters, so errors over a different total are not
    // compared.
    if (base->second.characters != measured.characters) return SweepVerdict::otherText;
    const SweepBand band = sweepBandOf(base->second);
    if (measured.errors > band.high) return SweepVerdict::worse;
    if (measured.errors < band.low) return SweepVerdict::better;
    return SweepVerdict::within;
}

}  // namespace channel
