#pragma once
#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>

namespace channel {

// A condition's character errors over the characters of its texts.
struct SweepCount {
    std::size_t errors = 0, characters = 0;
};

// The sweep's baseline: each condition's count, by "SIZE<tab>SECTION: NAME".
using SweepBaseline = std::map<std::string, SweepCount>;

// Read from lines of SIZE, ERRORS, CHARACTERS and CONDITION between tabs ('#' starts a
// comment line). Throws pc::UserError naming `name` and the line.
SweepBaseline readSweepBaseline(std::istream& in, const std::string& name);
void writeSweepBaseline(std::ostream& out, const SweepBaseline& baseline);

// The errors a count may have and still match its baseline: the baseline's ± (three standard
// deviations of a binomial count over its characters + 3). The decoder is deterministic; the
// band is for what moves a count a little without making copy better or worse.
struct SweepBand {
    std::size_t low, high;
};
SweepBand sweepBandOf(const SweepCount& base);

enum class SweepVerdict { within, worse, better, otherText, missing };
SweepVerdict judged(const SweepBaseline& baseline, const std::string& key,
                    const SweepCount& measured);

}  // namespace channel
