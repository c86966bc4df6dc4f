/*
 * Answers, around the start of curses, what the terminal can do. The two terminfo queries each
 * load the entry that TERM names, read one capability and free the entry again, so they leave no
 * current terminal behind; the function-key additions instead need ncurses already running.
 */
#include "host/terminal_capabilities.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

struct FunctionKeySequence {
    const char* sequence;
    int number;
};

constexpr std::array<FunctionKeySequence, 19> commonSequences{{
    {"\033OP", 1},   {"\033OQ", 2},   {"\033OR", 3},   {"\033OS", 4},    {"\033[11~", 1},
    {"\033[12~", 2}, {"\033[13~", 3}, {"\033[14~", 4}, {"\033[[A", 1},   {"\033[[B", 2},
    {"\033[[C", 3},  {"\033[[D", 4},  {"\033[[E", 5},  {"\033[15~", 5},  {"\033[17~", 6},
    {"\033[18~", 7}, {"\033[19~", 8}, {"\033[20~", 9}, {"\033[21~", 10},
}};

// The output function that tputs calls takes only a character, so its target has to stand here; it
// is set just around that call, which makes attributeReset() unfit for two threads at once.
std::string* collected = nullptr;

int collect(int c) {
    collected->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

std::string attributeReset() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return {};
    std::string text;
    const char* sgr0 = tigetstr(const_cast<char*>("sgr0"));
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is not a string
    // capability; neither may be read as text.
    if (sgr0 && sgr0 != reinterpret_cast<char*>(-1)) {
        collected = &text;
        tputs(sgr0, 1, collect);
        collected = nullptr;
    }
    del_curterm(cur_term);
    return text;
}

std::optional<std::string> terminalRefusal() {
    const char* term = std::getenv("TERM");
    if (!term || !*term)
        return "TERM is not set, so the terminal cannot be driven; set it or use --headless";
    const std::string name = term;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        // setupterm sets 1 for a hardcopy terminal; its other errors, 0 and -1, mean no usable
        // entry was found.
        if (error == 1)
            return "the terminal (TERM=" + name + ") is a hardcopy terminal; use --headless";
        return "the terminal database does not know TERM=" + name +
               "; set TERM to your terminal's type or use --headless";
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    // Decided before the entry is freed, since the string belongs to it.
    const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        return "the terminal (TERM=" + name +
               ") cannot place the cursor, which the PC's screen needs; run in a terminal "
               "emulator or the console, or use --headless";
    }
    return std::nullopt;
}

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void addCommonFunctionKeySequences() {
    for (const auto& key : commonSequences) {
        // Only 0 means unbound: a sequence that already gives a key keeps it, and one that is the
        // start of a longer bound sequence (-1) is left alone.
        if (key_defined(key.sequence) == 0) define_key(key.sequence, KEY_F(key.number));
    }
}

}  // namespace host
