#pragma once
#include <optional>
#include <string>

namespace host {

// Why the terminal on standard output cannot show the machine's screen: no TERM, a TERM that
// the terminal database does not know, or a terminal that cannot address the cursor (dumb, a
// hardcopy terminal). Nothing when it can.
std::optional<std::string> terminalRefusal();

// What sets the attributes of the terminal on standard output back to normal (its sgr0, padding
// left out), or nothing where it has none: the start the terminal gets after output was lost.
std::string attributeReset();

// Whether the locale set for the process encodes characters in UTF-8, which the code page 437
// glyphs need.
bool localeIsUtf8();

// In curses mode: makes ncurses know the function-key sequences of the xterm, VT220, rxvt and
// Linux console families for F1-F10 that the terminal's own entry lacks, so that a terminal
// whose TERM names a relative (vt100 for a terminal that sends xterm's keys) still gives them.
void addCommonFunctionKeySequences();

}  // namespace host
