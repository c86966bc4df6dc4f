/*
 * Plays audio through the whole terminal program and collects the text it shows. The session
 * writes its transcript to a memory stream, which is then copied out and stripped of the window's
 * own wraps.
 */
#include "machine_decode.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/session.h"
#include "console/receive_window.h"
#include "line/scenario.h"

namespace channel {

std::string unwrapped(std::string_view transcript) {
    constexpr std::size_t rowGlyphs = console::windowRightColumn + 1;
    std::string out;
    std::size_t glyphs = 0;  // in the row so far
    for (const char c : transcript) {
        if (c == '\n') {
            // Only a row of exactly the full width loses its break; one glyph fewer and it stays.
            if (glyphs != rowGlyphs) out += c;
            glyphs = 0;
            continue;
        }
        out += c;
        // (a glyph is one UTF-8 lead byte and its continuation bytes)
        glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return out;
}

MachineRun runTerminal(const tu::Settings& settings, std::unique_ptr<tu::SampleSource> input,
                       std::unique_ptr<tu::SampleSink> output, std::string_view keys) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    MachineRun run;
    {
        // This block destroys the session before the stream it borrows is closed.
        app::SessionConfig config;
        config.line = app::SoftwareTuLine{settings, std::move(input), std::move(output), true};
        config.scenario = line::parseScenario(keys, "keys");
        config.transcript = app::borrowedFile(out);
        app::Session session(std::move(config));
        session.run();
        run.characters = session.terminalUnit()->charactersDelivered();
        run.seconds =
            static_cast<double>(session.machine().now()) / static_cast<double>(pc::ticksPerSecond);
    }
    // The buffer and its size are settled by the close, so the copy comes after it, and the buffer
    // is ours to free.
    std::fclose(out);
    run.transcript.assign(text, size);
    run.printed = unwrapped(run.transcript);
    std::free(text);
    return run;
}

}  // namespace channel
