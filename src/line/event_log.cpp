/*
 * Turns what the machine reports into lines of text on a stdio stream, each event led by the
 * machine time. Most handlers build a short text and hand it to one shared function, which adds
 * the time and the line end; a settings change writes its own line, and a screen dump adds the
 * picture below its event line. The stream comes from the caller and is neither flushed nor closed
 * here.
 */
#include "line/event_log.h"

#include <cinttypes>
#include <string>

#include "pc/cp437.h"

namespace line {

// Whole division drops what is left below a microsecond, so a time is cut and not rounded. The
// padding to six digits matters: 1'000'042 microseconds give "1.000042", where an unpadded
// remainder would read "1.42".
std::string formatTime(pc::Ticks time) {
    const pc::Ticks micros = time / pc::ticksPerMicrosecond;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, micros / 1'000'000,
                  micros % 1'000'000);
    return text;
}

void EventLog::event(pc::Ticks time, const char* text) {
    std::fprintf(out_, "%s %s\n", formatTime(time).c_str(), text);
}

void EventLog::settingsChanged(pc::Ticks time, const pc::LineSettings& settings) {
    std::fprintf(out_, "%s line %s\n", formatTime(time).c_str(),
                 pc::formatLineSettings(settings).c_str());
}

void EventLog::transmitStarted(pc::Ticks time, std::uint8_t character, const pc::LineSettings&) {
    char text[8];
    std::snprintf(text, sizeof text, "tx %02X", character);
    event(time, text);
}

void EventLog::breakChanged(pc::Ticks time, bool on) {
    event(time, on ? "break on" : "break off");
}

void EventLog::dtrChanged(pc::Ticks time, bool on) {
    event(time, on ? "dtr on" : "dtr off");
}

void EventLog::typedKeysRefused(pc::Ticks time, std::size_t count) {
    event(time, ("keys refused " + std::to_string(count)).c_str());
}

void EventLog::typedKeysDropped(pc::Ticks time, std::size_t count) {
    event(time, ("keys dropped " + std::to_string(count)).c_str());
}

void EventLog::rtsChanged(pc::Ticks time, bool on) {
    event(time, on ? "rts on" : "rts off");
}

void EventLog::portRead(pc::Ticks time, std::uint16_t port, std::uint8_t value) {
    // Port accesses are logged only on request; the test comes first, so an untraced run does no
    // formatting for them.
    if (!traceIo_) return;
    char text[16];
    std::snprintf(text, sizeof text, "in %04X %02X", port, value);
    event(time, text);
}

void EventLog::portWritten(pc::Ticks time, std::uint16_t port, std::uint8_t value) {
    if (!traceIo_) return;
    char text[16];
    std::snprintf(text, sizeof text, "out %04X %02X", port, value);
    event(time, text);
}

void EventLog::toneChanged(pc::Ticks time, std::optional<int> hz) {
    if (!hz) {
        event(time, "speaker off");
        return;
    }
    char text[24];
    std::snprintf(text, sizeof text, "speaker on %d", *hz);
    event(time, text);
}

void EventLog::programEnded(pc::Ticks time) {
    event(time, "exit");
}

void EventLog::screenDump(pc::Ticks time, const pc::Video& video) {
    event(time, "screen");
    for (int r = 0; r < pc::Video::rows; ++r) {
        std::fputc('|', out_);
        for (int c = 0; c < video.columns(); ++c) {
            // A glyph may take several bytes and a string_view promises no closing NUL, so it is
            // written by its size.
            const std::string_view glyph = pc::cp437Glyph(video.cell(0, r, c).character);
            std::fwrite(glyph.data(), 1, glyph.size(), out_);
        }
        std::fputs("|\n", out_);
    }
    const pc::CursorPosition at = video.cursor(0);
    std::fprintf(out_, "cursor %d %d\n", at.row, at.column);
}

}  // namespace line
