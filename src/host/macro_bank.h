#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

// What a macro's field stands for when its key is pressed.
enum class MacroField {
    myCall,  // {MYCALL}: the operator's call
    call,    // {CALL}: the other station's
    nr,      // {NR}: the contact's serial number, advanced once the contact is logged
    rst,     // {RST}: the report sent
    utc,     // {UTC}: the time, HHMM
    log,     // {LOG}: writes the contact to the ADIF log; types nothing
};

// A part of a macro's text: characters to type, a field, or a PC key to press ({F5}, {CR}).
struct MacroPart {
    enum class Kind { text, field, key } kind = Kind::text;
    std::string text;
    MacroField field = MacroField::myCall;
    pc::Key key;
};

struct Macro {
    pc::Key key;          // Shift, Ctrl or Alt with F1-F10: keys the program ignores
    std::string keyName;  // as in the file: "shift-F1"
    std::string label;    // for the panel
    std::vector<MacroPart> parts;

    bool uses(MacroField field) const;
};

// The texts bound to keys, from a file of lines "KEY [LABEL] = TEXT"; '#' starts a comment
// line. TEXT is typed as the operator would type it, with the fields {MYCALL} {CALL} {NR}
// {RST} {UTC} {LOG}, the keys {F1}-{F10} and {CR} (Enter), and "{{" for a brace.
class MacroBank {
  public:
    // The bank of a file's text, `fileName` naming it in messages. Lines end in LF, CR LF or CR;
    // a UTF-8 byte order mark is skipped. Throws pc::UserError naming the file and line of the
    // first fault.
    static MacroBank parse(std::string_view text, const std::string& fileName);

    const Macro* find(pc::Key key) const;
    const std::vector<Macro>& macros() const { return macros_; }
    bool uses(MacroField field) const;

  private:
    std::vector<Macro> macros_;
};

}  // namespace host
