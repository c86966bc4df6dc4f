// The macro file: keys, labels, text, fields and key presses, and the faults refused with the
// file and line named; the shipped example loads.
#include "host/macro_bank.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/key_names.h"
#include "pc/user_error.h"
#include "support/test_directory.h"

namespace {

using host::MacroPart;

// A macro's parts as text: fields and keys in braces.
std::string partsText(const host::Macro& macro) {
    // Indexed by the numeric value of MacroField, so the order must follow the enumerators, and a
    // new field needs an entry here or the lookup reads past the end.
    static const char* const fields[] = {"MYCALL", "CALL", "NR", "RST", "UTC", "LOG"};
    std::string text;
    for (const MacroPart& part : macro.parts) {
        if (part.kind == MacroPart::Kind::text) text += part.text;
        if (part.kind == MacroPart::Kind::field)
            text += std::string("{") + fields[static_cast<int>(part.field)] + "}";
        // Character and scan code in decimal, so F5, Key{0, 0x3F}, reads <0/63>.
        if (part.kind == MacroPart::Kind::key)
            text += "<" + std::to_string(part.key.character) + "/" +
                    std::to_string(part.key.scanCode) + ">";
    }
    return text;
}

TEST(MacroBank, ReadsKeysLabelsTextFieldsAndKeyPresses) {
    const auto bank = host::MacroBank::parse(
        "# a comment\n"
        "\n"
        "shift-F1 CQ = {F5}CQ DE {MYCALL} {{x}{CR}{F10}\n"
        "  ctrl-F10   =   {CALL} {NR} {RST} {UTC}{LOG}  \n"
        "alt-F2 TWO WORDS = QRZ?\n",
        "m.txt");
    // ASSERT stops the test here, since the lines below index the macros.
    ASSERT_EQ(bank.macros().size(), 3u);
    EXPECT_EQ(bank.macros()[0].key, pc::keyByName("shift-F1"));
    EXPECT_EQ(bank.macros()[0].label, "CQ");
    // "{{" stands for a literal brace, so {{x} comes out as {x}, while {CR} and {F10} become the
    // key presses <13/28> and <0/68>.
    EXPECT_EQ(partsText(bank.macros()[0]), "<0/63>CQ DE {MYCALL} {x}<13/28><0/68>");
    EXPECT_EQ(bank.macros()[1].label, "macro") << "no label and no word of its own";
    // The spaces around the text are trimmed, but those between fields are kept as text parts.
    EXPECT_EQ(partsText(bank.macros()[1]), "{CALL} {NR} {RST} {UTC}{LOG}");
    EXPECT_EQ(bank.macros()[2].label, "TWO WORDS");
    // Compares addresses: find must return a pointer to the bank's own element, and null for a key
    // that isn't bound.
    EXPECT_EQ(bank.find(*pc::keyByName("alt-F2")), &bank.macros()[2]);
    EXPECT_EQ(bank.find(*pc::keyByName("alt-F3")), nullptr);
    EXPECT_TRUE(bank.uses(host::MacroField::log));
    EXPECT_FALSE(host::MacroBank::parse("shift-F1 = CQ\n", "m").uses(host::MacroField::myCall));
}

// As in scenarios: a UTF-8 byte order mark is skipped, and lines end in LF, CR LF or CR alone,
// counted as such in messages.
TEST(MacroBank, ReadsAByteOrderMarkAndEveryLineEnd) {
    for (const std::string_view end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
        // If the byte order mark weren't skipped, the first line wouldn't begin with '#' and so
        // wouldn't be a comment.
        const std::string text = "\xEF\xBB\xBF# mine" + std::string(end) + "shift-F1 CQ = CQ" +
                                 std::string(end) + "alt-F2 = QRZ?" + std::string(end);
        const auto bank = host::MacroBank::parse(text, "m.txt");
        ASSERT_EQ(bank.macros().size(), 2u);
        EXPECT_EQ(bank.macros()[0].keyName, "shift-F1");
        EXPECT_EQ(partsText(bank.macros()[1]), "QRZ?");
        try {
            host::MacroBank::parse(text + std::string(end) + "F5 = CQ" + std::string(end), "m.txt");
            ADD_FAILURE() << "F5 was taken";
        } catch (const pc::UserError& e) {
            // Position 0 means the message must begin with this text; what follows is left free.
            EXPECT_EQ(std::string(e.what()).find("m.txt:5: 'F5'"), 0u) << e.what();
        }
    }
}

TEST(MacroBank, RefusesFaultsNamingTheFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"shift-F1 CQ\n", "m.txt:1: expected KEY [LABEL] = TEXT"},
        {"\nF5 = CQ\n", "m.txt:2: 'F5' is not a key for a macro"},
        {"shift-F11 = CQ\n", "m.txt:1: 'shift-F11' is not a key"},
        {"= CQ\n", "m.txt:1: expected a key before '='"},
        {"shift-F1 =\n", "m.txt:1: shift-F1 has no text"},
        {"shift-F1 = {QTH}\n", "m.txt:1: unknown field {QTH}"},
        {"shift-F1 = {CALL\n", "m.txt:1: a '{' without its '}'"},
        {"shift-F1 = caf\xc3\xa9\n", "m.txt:1: only printable ASCII"},
        {"shift-F1 = A\nshift-F1 = B\n", "m.txt:2: shift-F1 is bound twice"},
    };
    for (const auto& c : cases) {
        try {
            host::MacroBank::parse(c.text, "m.txt");
            // Reached only when parse doesn't throw; the loop then goes on with the next fault.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const pc::UserError& e) {
            EXPECT_EQ(std::string(e.what()).find(c.message), 0u) << e.what();
        }
    }
}

TEST(MacroBank, TheShippedExampleLoads) {
    // RTTY_SOURCE_DIR must be a string literal, as it is joined to the path at compile time. The
    // second argument is only the name used in messages.
    const auto bank = host::MacroBank::parse(
        testing_support::readFile(RTTY_SOURCE_DIR "/examples/macros.txt"), "macros.txt");
    // A lower bound, so macros can be added to the example without changing this test.
    EXPECT_GE(bank.macros().size(), 4u);
    EXPECT_TRUE(bank.uses(host::MacroField::log));
}

}  // namespace
