/*
 * Turns the text of a script into a list of timed events, or throws an error that names the file
 * and line. loadScenario reads the file into one string and hands it to parseScenario, which walks
 * it line by line, splits each line into words, has readSeconds convert the first word to ticks
 * and lets a LineParser build the event from the rest. Words are views into the caller's text, so
 * that text must stay alive during the parse, while the finished events own what they hold. The
 * first bad line ends the parse, and no partial scenario is returned.
 */
#include "line/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "line/scenario_seconds.h"
#include "pc/uart_registers.h"
#include "pc/user_error.h"

namespace line {
namespace {

// A token as a message shows it: its first 40 bytes (cut between characters) and "...".
std::string shortened(std::string_view token) {
    // Only a longer token gets past the size check, so token[40] exists. The cut moves back while
    // it points at a UTF-8 continuation byte: with a two-byte character at offsets 39 and 40, it
    // drops to 39 and the whole character goes.
    constexpr std::size_t shown = 40;
    if (token.size() <= shown) return std::string(token);
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(token.substr(0, cut)) + "...";
}

// A token in double quotes, control characters shown as \xHH so the message stays one line.
std::string quoted(std::string_view token) {
    return "\"" + pc::shownOnOneLine(shortened(token)) + "\"";
}

// Exactly two digits in either case, with no sign or prefix: "7f" gives 7 * 16 + 15 = 127. The
// largest result is 255, so the cast loses nothing.
std::optional<std::uint8_t> hexByte(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

constexpr std::string_view blanks = " \t";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, as some editors write

// The end offset lets `type` go back to the raw line and pick up blanks that the splitting drops.
struct Word {
    std::string_view text;
    std::size_t end;  // offset just past the word in its line
};

std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    for (std::size_t start = line.find_first_not_of(blanks); start != std::string_view::npos;
         start = line.find_first_not_of(blanks, start)) {
        // The last word may have no blank after it; the search then gives npos, and min turns that
        // into the line's length.
        const std::size_t end = std::min(line.find_first_of(blanks, start), line.size());
        words.push_back({line.substr(start, end - start), end});
        start = end;
    }
    return words;
}

struct Escape {
    char letter;
    std::uint8_t byte;
};

// \x is not in this table because it takes two digits; typedKeys handles it before looking here.
constexpr Escape typeEscapes[] = {
    {'s', 0x20}, {'r', 0x0D}, {'e', 0x1B}, {'t', 0x09}, {'b', 0x08}, {'\\', '\\'},
};

struct RxFlag {
    std::string_view word;
    std::uint8_t bit;
};

constexpr RxFlag rxFlags[] = {
    {"framing", pc::lsr::framingError},
    {"parity", pc::lsr::parityError},
    {"break", pc::lsr::breakInterrupt},
    {"overrun", pc::lsr::overrun},
};

struct ModemLine {
    std::string_view word;
    EventKind kind;
};

constexpr ModemLine modemLines[] = {
    {"dsr", EventKind::dsr},
    {"cts", EventKind::cts},
    {"dcd", EventKind::dcd},
};

// One line of the file, for parsing it and for naming it in errors.
class LineParser {
  public:
    LineParser(std::string_view fileName, int number, std::string_view line)
        : fileName_(fileName), number_(number), line_(line) {}

    // Since this never returns, callers can use an optional right after testing it, and the error
    // cases of a switch need no break.
    [[noreturn]] void fail(const std::string& message) const {
        throw pc::UserError(std::string(fileName_) + ":" + std::to_string(number_) + ": " +
                            message);
    }

    // Fills in everything but the time; `words` holds the event and its arguments.
    ScenarioEvent event(std::span<const Word> words) const {
        // At least one word must be there, as words[0] is read unchecked; parseScenario makes sure
        // of it.
        ScenarioEvent event;
        event.sourceLine = number_;
        const std::string_view name = words[0].text;
        const std::span<const Word> arguments = words.subspan(1);
        if (name == "key") {
            expectArguments(name, arguments, "a key name");
            const std::optional<pc::Key> key = pc::keyByName(arguments[0].text);
            if (!key) fail("unknown key " + quoted(arguments[0].text));
            event.kind = EventKind::keys;
            event.keys.push_back(*key);
        } else if (name == "type") {
            // The text keeps its own blanks: it starts one blank after the word "type".
            const std::size_t start = words[0].end + 1;
            // In "1 type  hi" the word ends at offset 6, so the text starts at 7 and is " hi", its
            // second blank kept; trailing blanks are typed too. When nothing follows the word,
            // start lies past the line's end, where substr would throw, so an empty text goes to
            // typedKeys and is refused there.
            event.kind = EventKind::keys;
            event.keys = typedKeys(start < line_.size() ? line_.substr(start) : "");
        } else if (name == "rx") {
            receive(arguments, event);
        } else if (const auto* modem = std::ranges::find(modemLines, name, &ModemLine::word);
                   modem != std::end(modemLines)) {
            expectArguments(name, arguments, "on or off");
            const std::string_view state = arguments[0].text;
            if (state != "on" && state != "off") {
                fail(std::string(name) + " takes on or off, not " + quoted(state));
            }
            event.kind = modem->kind;
            event.on = state == "on";
        } else if (name == "dump" || name == "end") {
            if (!arguments.empty()) {
                fail(std::string(name) + " takes no arguments; unexpected " +
                     quoted(arguments[0].text));
            }
            event.kind = name == "dump" ? EventKind::dump : EventKind::end;
        } else {
            fail("unknown event " + quoted(name));
        }
        return event;
    }

  private:
    void expectArguments(std::string_view name, std::span<const Word> arguments,
                         std::string_view what) const {
        if (arguments.empty()) fail(std::string(name) + " needs " + std::string(what));
        if (arguments.size() > 1) {
            fail(std::string(name) + " takes one argument (" + std::string(what) +
                 "); unexpected " + quoted(arguments[1].text));
        }
    }

    std::vector<pc::Key> typedKeys(std::string_view text) const {
        if (text.empty()) fail("type needs text to type");
        std::vector<pc::Key> keys;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\') {
                keys.push_back(pc::keyForCharacter(static_cast<std::uint8_t>(text[i])));
                continue;
            }
            // This steps from the backslash to the character that selects the escape, so i - 1 is
            // the backslash when the error below quotes both.
            if (++i == text.size()) fail("type text ends in a lone backslash");
            if (text[i] == 'x') {
                // Near the end of the text this gives fewer than two characters, which hexByte
                // refuses, so a cut-off \x is reported and not read past the end.
                const std::string_view digits = text.substr(i + 1, 2);
                const std::optional<std::uint8_t> byte = hexByte(digits);
                if (!byte) fail("\\x takes two hex digits, not " + quoted(digits));
                keys.push_back(pc::keyForCharacter(*byte));
                // Leaves i on the second digit, and the loop's own step moves past it: in "\x1B" i
                // goes from 1 to 3, then to 4.
                i += 2;
                continue;
            }
            const auto* escape = std::ranges::find(typeEscapes, text[i], &Escape::letter);
            if (escape == std::end(typeEscapes)) {
                fail("unknown escape " + quoted(text.substr(i - 1, 2)) +
                     " (\\s \\r \\e \\t \\b \\xHH or \\\\)");
            }
            keys.push_back(pc::keyForCharacter(escape->byte));
        }
        return keys;
    }

    void receive(std::span<const Word> arguments, ScenarioEvent& event) const {
        if (arguments.empty()) fail("rx needs a byte (two hex digits)");
        const std::optional<std::uint8_t> byte = hexByte(arguments[0].text);
        if (!byte) fail("rx byte must be two hex digits, not " + quoted(arguments[0].text));
        event.kind = EventKind::receive;
        event.byte = *byte;
        for (const Word& word : arguments.subspan(1)) {
            const auto* flag = std::ranges::find(rxFlags, word.text, &RxFlag::word);
            if (flag == std::end(rxFlags)) {
                fail("unknown rx flag " + quoted(word.text) +
                     " (framing, parity, break or overrun)");
            }
            // The flags gather in one byte, in any order; a bit already set means the same word
            // came twice.
            if (event.lineErrors & flag->bit) fail("rx flag " + quoted(word.text) + " repeated");
            event.lineErrors |= flag->bit;
        }
    }

    std::string_view fileName_;
    int number_;
    std::string_view line_;
};

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose, and
// the file is also closed when an exception leaves loadScenario.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The error number is passed in so that it is taken from errno before the string building here can
// change it.
[[noreturn]] void cannotRead(const std::string& path, int error) {
    throw pc::UserError(path + ": cannot read the file (" + std::strerror(error) + ")");
}

}  // namespace

Scenario parseScenario(std::string_view text, std::string_view fileName) {
    Scenario scenario;
    std::string previousTime;  // as written, to quote when a later time goes back
    int number = 0;
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    // Lines end in LF, CR LF or CR alone.
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a line ending runs to the end of the text.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // CR LF is stepped over as one ending, so it counts as one line: in "a\r\nb" end is 1 and
        // start becomes 3. At the end of the text substr gives an empty view, and start goes one
        // past the size, which ends the loop.
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        // Counted before blank lines and comments are skipped, so the numbers match what an editor
        // shows.
        ++number;

        const std::vector<Word> words = splitWords(line);
        // A # starts a comment only as the first character of the first word; further along it is
        // an ordinary argument or typed text.
        if (words.empty() || words[0].text.starts_with('#')) continue;
        const LineParser parser(fileName, number, line);
        const std::string_view time = words[0].text;
        const SecondsReading reading = readSeconds(time);
        switch (reading.problem) {
            case SecondsProblem::none:
                break;
            case SecondsProblem::malformed:
                parser.fail("malformed time " + quoted(time) +
                            " (seconds as digits, with an optional fraction)");
            case SecondsProblem::tooPrecise:
                parser.fail("time " + quoted(time) + " has more than " +
                            std::to_string(maxFractionDigits) + " decimals");
            case SecondsProblem::tooLarge:
                parser.fail("time " + quoted(time) + " is beyond " +
                            std::to_string(maxWholeSeconds) + " seconds");
        }
        // Equal times pass, and such events keep their file order. The first event has nothing to
        // compare with, and back() must not be called on an empty list.
        if (!scenario.events.empty() && reading.ticks < scenario.events.back().time) {
            parser.fail("time goes back (" + shortened(time) + " after " + shortened(previousTime) +
                        ")");
        }
        if (words.size() < 2) parser.fail("no event after the time");

        // The time is dropped from the words, but their end offsets still count from the start of
        // the whole line, as `type` needs.
        ScenarioEvent event = parser.event(std::span(words).subspan(1));
        event.time = reading.ticks;
        scenario.events.push_back(std::move(event));
        previousTime = time;
    }
    return scenario;
}

Scenario loadScenario(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) cannotRead(path, errno);
    std::string text;
    char buffer[1 << 14];
    // fread gives 0 both at the end of the file and on an error, so ferror has to tell them apart
    // after the loop.
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) {
        text.append(buffer, count);
        // Checked after every block, so the text outgrows the limit by at most one buffer of 16384
        // bytes before the read stops.
        if (text.size() > maxScenarioBytes) {
            throw pc::UserError(path + ": more than " + std::to_string(maxScenarioBytes >> 20) +
                                " MiB, too large for a scenario");
        }
    }
    if (std::ferror(file.get())) cannotRead(path, errno);
    return parseScenario(text, path);
}

}  // namespace line
