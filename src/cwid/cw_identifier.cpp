/*
 * Sends Morse by switching the line's break condition on and off for counted delays, which hold
 * the caller until the text is finished.
 */
#include "cwid/cw_identifier.h"

#include "comport/port_control.h"

namespace cwid {

namespace {

constexpr std::uint8_t leadInUnits = 10;
constexpr std::uint8_t wordGapUnits = 2;  // made 3 by cwDelay

const MorseEntry* findRecord(std::uint8_t character) {
    for (const auto& entry : morseTable.entries) {
        if (entry.character == character) return &entry;
    }
    return nullptr;
}

}  // namespace

void cwDelay(comport::Adapter& adapter, std::uint8_t units) {
    const int count = units == 2 ? 3 : units;
    for (int i = 0; i < count; ++i)
        adapter.pc.spin(cwUnitCount);
}

void sendMorseText(comport::Adapter& adapter, std::string_view text) {
    if (comport::breakIsSet(adapter)) comport::clearBreak(adapter);
    cwDelay(adapter, leadInUnits);
    for (const char c : text) {
        if (c == '$') return;
        const MorseEntry* record = findRecord(static_cast<std::uint8_t>(c));
        if (c == ' ' || record == nullptr) {
            // After a character this adds 3 units to the 3 already waited, 6 in all; a character
            // without a record counts as a space.
            cwDelay(adapter, wordGapUnits);
            continue;
        }
        for (const std::uint8_t element : record->elements) {
            comport::setBreak(adapter);
            // For A, 11h then 32h: 1 unit down, 1 up, 3 down, then 2 up stretched to 3.
            cwDelay(adapter, element >> 4);
            comport::clearBreak(adapter);
            cwDelay(adapter, element & 0x0F);
            // Stops before the unused 00h bytes, which would switch the break on and off with no
            // delay.
            if ((element & 0x0F) == 2) break;
        }
    }
}

void sendCwId(comport::Adapter& adapter, std::string_view message) {
    sendMorseText(adapter, message);
}

}  // namespace cwid
