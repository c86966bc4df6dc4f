#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace channel {

struct ErrorCount {
    std::size_t sent = 0;     // characters of the text sent
    std::size_t errors = 0;   // characters substituted, dropped or added in the text printed
    std::size_t added = 0;    // of those, added (by one alignment of the fewest errors)
    std::size_t dropped = 0;  // of those, dropped (by the same alignment)
    std::size_t substituted() const { return errors - added - dropped; }
    double rate() const {
        return sent == 0 ? 0 : static_cast<double>(errors) / static_cast<double>(sent);
    }
};

// The character error rate: the edit distance between the text sent and the text printed
// (UTF-8, each code point one character), over the length of the text sent. Line ends and
// blanks at either end of either text are left out.
ErrorCount characterErrors(std::string_view sent, std::string_view printed);

// Where the errors of one alignment of the fewest fall: for each, the index (in code points of
// the text sent, trimmed as above) of the character substituted or dropped, or of the one
// before which a character was added. For texts of a few thousand characters: it keeps the
// whole table.
std::vector<std::size_t> errorPositions(std::string_view sent, std::string_view printed);

// The same errors with what each one is.
enum class EditKind { substituted, dropped, added };
struct Edit {
    std::size_t position;
    EditKind kind;
    bool operator==(const Edit&) const = default;
};
std::vector<Edit> characterEdits(std::string_view sent, std::string_view printed);

}  // namespace channel
