#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/key_names.h"
#include "pc/user_error.h"

namespace line {

enum class EventKind { keys, receive, dsr, cts, dcd, dump, end };

struct ScenarioEvent {
    pc::Ticks time = 0;
    EventKind kind = EventKind::dump;
    std::vector<pc::Key> keys;    // keys: one for `key`, one per character for `type`
    std::uint8_t byte = 0;        // receive: the character
    std::uint8_t lineErrors = 0;  // receive: its pc::lsr error bits
    bool on = false;              // dsr, cts, dcd
    int sourceLine = 0;           // line number in the file, from 1
};

struct Scenario {
    std::vector<ScenarioEvent> events;  // in file order; times never go back
};

// The largest scenario file read: far above any script (a million events take some 20 MB), and
// an endless input such as /dev/zero is refused before it fills the memory.
inline constexpr std::size_t maxScenarioBytes = std::size_t{64} << 20;

// Lines end in LF, CR LF or CR; a UTF-8 byte order mark at the start is skipped. Bad input
// throws pc::UserError with the one-line message "FILE:LINE: what is wrong" (a long token cut
// short); a file that cannot be read, "FILE: cannot read the file (why)", or one larger than
// maxScenarioBytes, "FILE: more than 64 MiB, too large for a scenario".
Scenario parseScenario(std::string_view text, std::string_view fileName);
Scenario loadScenario(const std::string& path);

}  // namespace line
