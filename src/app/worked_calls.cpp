/*
 * Reduces each contact to one uppercase text key and holds the keys in a set, so that a dupe check
 * is a single lookup. Log records and contacts added later go through the same key building, which
 * is what makes them comparable. Only addRecords raises the highest serial number sent.
 */
#include "app/worked_calls.h"

#include <algorithm>
#include <charconv>

namespace app {

namespace {

// Calls, bands and modes compared without regard to case, as logbooks write them either way.
std::string keyOf(std::string_view call, std::string_view band, std::string_view mode,
                  std::string_view submode) {
    std::string key;
    for (const std::string_view part : {call, band, mode, submode}) {
        for (const char c : part)
            key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // Ends every part, so that neighbouring parts cannot merge: call AB with band C would
        // otherwise give the same key as call A with band BC.
        key += '\n';
    }
    return key;
}

std::string_view fieldOf(const line::AdifRecord& record, const char* name) {
    const auto found = record.find(name);
    return found == record.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace

void WorkedCalls::addRecords(const std::vector<line::AdifRecord>& records) {
    for (const line::AdifRecord& record : records) {
        add(fieldOf(record, "CALL"), fieldOf(record, "BAND"), fieldOf(record, "MODE"),
            fieldOf(record, "SUBMODE"));
        const std::string_view sent = fieldOf(record, "STX");
        int serial = 0;
        const auto [end, error] = std::from_chars(sent.data(), sent.data() + sent.size(), serial);
        // The whole field must be a number: 12A stops early and an empty field gives an error, so
        // neither moves the maximum.
        if (error == std::errc() && end == sent.data() + sent.size() && serial < 1000000)
            lastSerialSent_ = std::max(lastSerialSent_, serial);
    }
}

void WorkedCalls::add(std::string_view call, std::string_view band, std::string_view mode,
                      std::string_view submode) {
    if (!call.empty()) keys_.insert(keyOf(call, band, mode, submode));
}

bool WorkedCalls::worked(std::string_view call, std::string_view band, std::string_view mode,
                         std::string_view submode) const {
    return keys_.contains(keyOf(call, band, mode, submode));
}

}  // namespace app
