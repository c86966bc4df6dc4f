/*
 * Sorts the errors of a printed text by where in a QSB fade they fell. The keyed codes give each
 * printing character a sample time, the cosine of the fade turns that time into a quarter and a
 * direction, and the edits from the alignment are counted in the bin of the character they belong
 * to. The characters sent are counted in the same bins, so an error rate can be taken for each,
 * and the breakdowns of several runs can be added up.
 */
#include "error_breakdown.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "edit_distance.h"
#include "murray/code_tables.h"

namespace channel {

FadeBreakdown& FadeBreakdown::operator+=(const FadeBreakdown& other) {
    for (std::size_t h = 0; h < bins.size(); ++h) {
        for (std::size_t q = 0; q < fadeQuarters; ++q) {
            FadeBin& to = bins[h][q];
            const FadeBin& from = other.bins[h][q];
            to.sent += from.sent;
            to.substituted += from.substituted;
            to.dropped += from.dropped;
            to.added += from.added;
        }
    }
    return *this;
}

// The attenuation follows the channel model's raised cosine, deepest at half a cycle.
FadePhase fadePhaseAt(const Qsb& qsb, int rate, std::int64_t sample) {
    const double phase = 2 * std::numbers::pi * qsb.hz * static_cast<double>(sample) / rate;
    const double depth = 0.5 * (1 - std::cos(phase));
    // A depth of exactly 1 would give quarter 4, so it is held to 3. At 0.1 Hz and 8000 samples a
    // second, sample 30000 is 3.75 s: depth 0.854, quarter 3, still deepening as the sine is
    // positive.
    const auto quarter = static_cast<std::size_t>(depth * fadeQuarters);
    return {std::min(quarter, fadeQuarters - 1), std::sin(phase) < 0};
}

std::optional<FadeBreakdown> fadeBreakdown(std::string_view sent, std::string_view printed,
                                           const SceneAudio& audio, int rate, const Qsb& qsb) {
    // The middle of each code that prints a character: every code but the shifts, blank and
    // carriage return, as the perfect copies count them.
    std::vector<std::int64_t> at;
    for (std::size_t i = 0; i < audio.codes.size() && i < audio.keyed.size(); ++i) {
        const std::uint8_t code = audio.codes[i];
        const char c = static_cast<char>(murray::lettersTable[code]);
        if (code == murray::FIGS || code == murray::LTRS || c == 0 || c == '\r') continue;
        at.push_back((audio.keyed[i].startSample + audio.keyed[i].endSample) / 2);
    }
    std::size_t characters = 0;
    // Counts code points by skipping UTF-8 continuation bytes, to match one entry in `at` for each
    // character.
    for (const char c : sent)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (audio.codes.size() != audio.keyed.size() || at.size() != characters) return std::nullopt;
    // The edit positions count from the first character sent after the blanks trimmed.
    const std::size_t lead = std::min(sent.find_first_not_of(" \r\n"), sent.size());
    FadeBreakdown out;
    // A character added at the end may have a position past the last code, so it goes to the last
    // one. The size less one would wrap on an empty `at`, hence the return before the edits.
    const auto binOf = [&](std::size_t position) -> FadeBin& {
        const FadePhase p = fadePhaseAt(qsb, rate, at[std::min(position + lead, at.size() - 1)]);
        return out.bins[p.lifting][p.quarter];
    };
    for (const std::int64_t sample : at) {
        const FadePhase p = fadePhaseAt(qsb, rate, sample);
        ++out.bins[p.lifting][p.quarter].sent;
    }
    if (at.empty()) return out;
    for (const Edit& e : characterEdits(sent, printed)) {
        FadeBin& bin = binOf(e.position);
        switch (e.kind) {
            case EditKind::substituted:
                ++bin.substituted;
                break;
            case EditKind::dropped:
                ++bin.dropped;
                break;
            case EditKind::added:
                ++bin.added;
                break;
        }
    }
    return out;
}

}  // namespace channel
