/*
 * Reads the macro file into a list of key bindings, each a sequence of text, field and key parts.
 * MacroBank::parse splits the text into lines and gives each one with content to a LineParser,
 * which checks the key, settles the label and cuts the text into parts. The first fault throws, so
 * a caller gets a complete bank or none.
 */
#include "host/macro_bank.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "pc/key_names.h"
#include "pc/user_error.h"

namespace host {

namespace {

struct NamedField {
    std::string_view name;
    MacroField field;
};

constexpr std::array<NamedField, 6> fieldNames{{
    {"MYCALL", MacroField::myCall},
    {"CALL", MacroField::call},
    {"NR", MacroField::nr},
    {"RST", MacroField::rst},
    {"UTC", MacroField::utc},
    {"LOG", MacroField::log},
}};

constexpr std::string_view blanks = " \t\r";

// The second search cannot fail once the first has found something. For "  a b " the ends are 2
// and 4, so 4 - 2 + 1 = 3 characters remain.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Parses a single line and carries its file name and number for messages. The name is held by
// reference, so the string must outlive the parser.
class LineParser {
  public:
    LineParser(const std::string& fileName, int number) : fileName_(fileName), number_(number) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw pc::UserError(fileName_ + ":" + std::to_string(number_) + ": " + what);
    }

    Macro parse(std::string_view line) const {
        // The first '=' divides the line: the text may hold more of them, the label none.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) fail("expected KEY [LABEL] = TEXT");
        // The head is split at white space and the label joined again with single blanks:
        // "shift-F1 CQ   DX" gives the key "shift-F1" and the label "CQ DX".
        std::istringstream head{std::string(line.substr(0, equals))};
        Macro macro;
        head >> macro.keyName;
        std::string word;
        while (head >> word)
            macro.label += (macro.label.empty() ? "" : " ") + word;
        const auto key = pc::keyByName(macro.keyName);
        if (macro.keyName.empty()) fail("expected a key before '='");
        // 54h to 71h are 30 scan codes, ten function keys under each of three modifiers. The
        // character must be 0 as well, since a key that types something is no macro key.
        if (!key || key->character != 0 || key->scanCode < 0x54 || key->scanCode > 0x71) {
            fail("'" + macro.keyName +
                 "' is not a key for a macro: shift-, ctrl- or alt- with F1 to F10");
        }
        macro.key = *key;
        parseText(trimmed(line.substr(equals + 1)), macro);
        if (macro.parts.empty()) fail(macro.keyName + " has no text");
        if (macro.label.empty()) macro.label = defaultLabel(macro);
        return macro;
    }

  private:
    // Characters gather in `literal`, which is flushed before each field or key and once at the
    // end, so the parts keep the order of the text. "CQ {MYCALL}{CR}" becomes the text "CQ ", a
    // field and a key; the flush between the two braces finds nothing and adds no empty part.
    void parseText(std::string_view text, Macro& macro) const {
        std::string literal;
        const auto flush = [&] {
            if (literal.empty()) return;
            MacroPart part;
            part.text = literal;
            macro.parts.push_back(part);
            literal.clear();
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Tested before the fields, so "{{CR}" types "{CR}" instead of pressing Enter. A '}'
            // on its own is an ordinary character.
            if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
                literal += '{';
                ++i;
                continue;
            }
            if (c != '{') {
                // A tab inside the text fails here too, as trimming took only those at the ends.
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                    fail("only printable ASCII can be typed; use {CR} for Enter");
                literal += c;
                continue;
            }
            const auto close = text.find('}', i);
            if (close == std::string_view::npos) fail("a '{' without its '}'");
            const std::string_view name = text.substr(i + 1, close - i - 1);
            // Resumes at the closing brace, which the loop's own increment then steps over.
            i = close;
            flush();
            MacroPart part;
            // Plain F1 to F10 are scan codes 3Bh to 44h. A key outside that range, such as
            // shift-F1, falls through to the field names and is refused there as unknown.
            if (name == "CR") {
                part.kind = MacroPart::Kind::key;
                part.key = pc::keyForCharacter(0x0D);
            } else if (const auto key = pc::keyByName(name); key && key->character == 0 &&
                                                             key->scanCode >= 0x3B &&
                                                             key->scanCode <= 0x44) {
                part.kind = MacroPart::Kind::key;
                part.key = *key;
            } else {
                const auto* named = std::ranges::find(fieldNames, name, &NamedField::name);
                if (named == fieldNames.end()) {
                    fail("unknown field {" + std::string(name) +
                         "} (MYCALL CALL NR RST UTC LOG CR F1-F10)");
                }
                part.kind = MacroPart::Kind::field;
                part.field = named->field;
            }
            macro.parts.push_back(part);
        }
        flush();
    }

    // The first word of the macro's own text, else its first field's name.
    static std::string defaultLabel(const Macro& macro) {
        for (const MacroPart& part : macro.parts) {
            if (part.kind != MacroPart::Kind::text) continue;
            std::istringstream words(part.text);
            std::string word;
            // A part of blanks alone yields no word and the next part is tried; a longer word is
            // cut to 8 characters.
            if (words >> word) return word.substr(0, 8);
        }
        return "macro";
    }

    const std::string& fileName_;
    int number_;
};

}  // namespace

MacroBank MacroBank::parse(std::string_view text, const std::string& fileName) {
    MacroBank bank;
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, as some editors write
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    int number = 0;
    // Lines end in LF, CR LF or CR alone.
    for (std::size_t start = 0; start < text.size();) {
        // Without a further line end the search gives npos, and min turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // CR LF is stepped over as one line end, so a line is not counted twice. On the last line
        // `start` passes the size, which ends the loop.
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        // Blank and comment lines are counted before they are skipped, so that messages give the
        // line's place in the file.
        ++number;
        const std::string_view content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const LineParser parser(fileName, number);
        Macro macro = parser.parse(content);
        // Looks among the macros accepted so far, so the message names the line of the second
        // binding.
        if (bank.find(macro.key)) parser.fail(macro.keyName + " is bound twice");
        bank.macros_.push_back(std::move(macro));
    }
    return bank;
}

// The pointer leads into the bank's own vector and holds only while the bank lives unchanged. Null
// means that the key has no macro.
const Macro* MacroBank::find(pc::Key key) const {
    for (const Macro& macro : macros_) {
        if (macro.key == key) return &macro;
    }
    return nullptr;
}

bool Macro::uses(MacroField field) const {
    return std::ranges::any_of(parts, [field](const MacroPart& part) {
        return part.kind == MacroPart::Kind::field && part.field == field;
    });
}

bool MacroBank::uses(MacroField field) const {
    return std::ranges::any_of(macros_, [field](const Macro& macro) { return macro.uses(field); });
}

}  // namespace host
