/*
 * Counts and locates the differences between a sent and a printed text by their edit distance,
 * taken over code points once blanks at both ends are trimmed. characterErrors keeps just two rows
 * of the table and carries the counts along in its cells, while characterEdits stores the whole
 * table and walks back through it to find where each edit lies. Positions are therefore indexes of
 * code points in the trimmed sent text, not bytes of the original.
 */
#include "edit_distance.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace channel {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \r\n");
    // A text of blanks alone has to leave here, since substr throws on a start of npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte. For C3 A9 the length is 2, the lead
        // leaves 3, and 3 * 64 + 0x29 is 233, the code point of é.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = (c << 6) |
                (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace

ErrorCount characterErrors(std::string_view sent, std::string_view printed) {
    const std::vector<char32_t> a = codePoints(trimmed(sent));
    const std::vector<char32_t> b = codePoints(trimmed(printed));
    // Each cell: the fewest errors, and the characters added and dropped on the path that
    // gives them (of the paths with as few errors, the one with the fewest added, then dropped).
    struct Cell {
        std::uint32_t errors, added, dropped;
        bool operator<(const Cell& o) const {
            return std::tie(errors, added, dropped) < std::tie(o.errors, o.added, o.dropped);
        }
    };
    std::vector<Cell> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = {static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(j), 0};
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = {static_cast<std::uint32_t>(i), 0, static_cast<std::uint32_t>(i)};
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // A match takes this path too, at no cost. Substitutions have no count of their own:
            // they are the errors that are neither added nor dropped.
            const Cell substitute{row[j - 1].errors + (a[i - 1] == b[j - 1] ? 0u : 1u),
                                  row[j - 1].added, row[j - 1].dropped};
            const Cell drop{row[j].errors + 1, row[j].added, row[j].dropped + 1};
            const Cell add{next[j - 1].errors + 1, next[j - 1].added + 1, next[j - 1].dropped};
            // For "ab" printed as "ba", two substitutions (2, 0, 0) win over one drop and one
            // addition (2, 1, 1).
            next[j] = std::min({substitute, drop, add});
        }
        std::swap(row, next);
    }
    // The last swap left the finished row in row. With nothing sent it is still the first row,
    // where each printed character counts as added.
    return {a.size(), row[b.size()].errors, row[b.size()].added, row[b.size()].dropped};
}

std::vector<Edit> characterEdits(std::string_view sent, std::string_view printed) {
    const std::vector<char32_t> a = codePoints(trimmed(sent));
    const std::vector<char32_t> b = codePoints(trimmed(printed));
    const std::size_t width = b.size() + 1;
    std::vector<std::uint32_t> cost((a.size() + 1) * width);
    for (std::size_t j = 0; j <= b.size(); ++j)
        cost[j] = static_cast<std::uint32_t>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cost[i * width] = static_cast<std::uint32_t>(i);
        for (std::size_t j = 1; j <= b.size(); ++j)
            cost[i * width + j] =
                std::min({cost[(i - 1) * width + j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u),
                          cost[(i - 1) * width + j] + 1, cost[i * width + j - 1] + 1});
    }
    std::vector<Edit> positions;
    std::size_t i = a.size(), j = b.size();
    while (i > 0 || j > 0) {
        const std::uint32_t here = cost[i * width + j];
        // The diagonal is tried first, so where costs tie a match or substitution is preferred to
        // a drop or an addition.
        if (i > 0 && j > 0 &&
            here == cost[(i - 1) * width + j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u)) {
            if (a[i - 1] != b[j - 1]) positions.push_back({i - 1, EditKind::substituted});
            --i;
            --j;
        } else if (i > 0 && here == cost[(i - 1) * width + j] + 1) {
            positions.push_back({--i, EditKind::dropped});
        } else {
            // An added character has no place in the sent text, so it gets the index of the sent
            // character it comes before, or of the last one at the end: "ab" printed as "abc"
            // gives 1. Nothing sent gives 0.
            positions.push_back({std::min(i, a.empty() ? 0 : a.size() - 1), EditKind::added});
            --j;
        }
    }
    // The walk goes from the end to the start, so this puts the edits in text order.
    std::reverse(positions.begin(), positions.end());
    return positions;
}

// A position can repeat: "a" printed as "abc" gives 0 twice.
std::vector<std::size_t> errorPositions(std::string_view sent, std::string_view printed) {
    std::vector<std::size_t> positions;
    for (const Edit& e : characterEdits(sent, printed))
        positions.push_back(e.position);
    return positions;
}

}  // namespace channel
