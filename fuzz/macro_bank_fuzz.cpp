// The macros file on any text: it gives a bank whose every macro is bound to a key for macros,
// once, with a label and parts that can be typed, or a pc::UserError naming the file and line;
// any other exception escapes and is reported as a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/macro_bank.h"
#include "pc/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const host::MacroBank bank = host::MacroBank::parse(text, "fuzz.txt");
        for (const host::Macro& macro : bank.macros()) {
            FUZZ_CHECK(bank.find(macro.key) == &macro);
            FUZZ_CHECK(macro.key.character == 0);
            FUZZ_CHECK(!macro.label.empty());
            FUZZ_CHECK(!macro.parts.empty());
            for (const host::MacroPart& part : macro.parts) {
                if (part.kind != host::MacroPart::Kind::text) continue;
                FUZZ_CHECK(!part.text.empty());
                for (const char c : part.text)
                    FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
            }
        }
    } catch (const pc::UserError& error) {
        const std::string_view message = error.what();
        FUZZ_CHECK(message.starts_with("fuzz.txt:"));
        FUZZ_CHECK(message.find('\n') == std::string_view::npos);
    }
    return 0;
}
