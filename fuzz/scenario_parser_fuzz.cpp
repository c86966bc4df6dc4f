// The scenario parser on any text: it gives a well-formed scenario or a one-line
// pc::UserError; any other exception escapes and is reported as a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "line/scenario.h"
#include "pc/uart_registers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const line::Scenario scenario = line::parseScenario(text, "fuzz.scn");
        pc::Ticks last = 0;
        int lastLine = 0;
        for (const auto& event : scenario.events) {
            FUZZ_CHECK(event.time >= last);
            FUZZ_CHECK(event.sourceLine > lastLine || event.sourceLine == lastLine);
            FUZZ_CHECK((event.lineErrors & ~pc::lsr::errors) == 0);
            FUZZ_CHECK(event.kind != line::EventKind::keys || !event.keys.empty());
            last = event.time;
            lastLine = event.sourceLine;
        }
    } catch (const pc::UserError& error) {
        const std::string_view message = error.what();
        FUZZ_CHECK(!message.empty());
        FUZZ_CHECK(message.find('\n') == std::string_view::npos);
    }
    return 0;
}
