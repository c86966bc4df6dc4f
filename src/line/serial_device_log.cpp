/*
 * Turns a serial device's reports into log lines. Each handler puts its keyword and arguments into
 * one string and passes it to event(), which puts the formatted time in front and writes the line
 * to out_.
 */
#include "line/serial_device_log.h"

#include "line/event_log.h"
#include "pc/uart_registers.h"

namespace line {

namespace {

struct ErrorWord {
    std::uint8_t bit;
    const char* word;
};

constexpr ErrorWord errorWords[] = {
    {pc::lsr::framingError, "framing"},
    {pc::lsr::parityError, "parity"},
    {pc::lsr::breakInterrupt, "break"},
    {pc::lsr::overrun, "overrun"},
};

}  // namespace

void SerialDeviceLog::event(pc::Ticks time, const std::string& text) {
    std::fprintf(out_, "%s %s\n", formatTime(time).c_str(), text.c_str());
}

void SerialDeviceLog::opened(pc::Ticks time, const std::string& path, bool) {
    event(time, "device open " + path);
}

void SerialDeviceLog::frameApplied(pc::Ticks time, const std::string& frame,
                                   const std::vector<std::string>&) {
    event(time, "device frame " + frame);
}

void SerialDeviceLog::warning(pc::Ticks time, const std::string& text) {
    event(time, "warning " + text);
}

void SerialDeviceLog::lost(pc::Ticks time, const std::string& reason) {
    event(time, "device lost " + reason);
}

void SerialDeviceLog::received(pc::Ticks time, std::uint8_t character, std::uint8_t errorBits) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "rx %02X", character);
    std::string text = hex;
    // Adds a word for each error bit that is set, in table order, so one character can carry
    // several: 0x41 with parity and framing errors gives "rx 41 framing parity". Bits outside the
    // table add nothing.
    for (const auto& e : errorWords) {
        if (errorBits & e.bit) text += std::string(" ") + e.word;
    }
    event(time, text);
}

}  // namespace line
