/*
 * Builds the text from the full count and the keys it is given, which may be fewer than the count.
 */
#include "host/type_ahead_notice.h"

namespace host {

namespace {

// F1-F10 have scan codes 3Bh-44h; other extended keys show as a star.
std::string extendedKeyName(std::uint8_t scanCode) {
    // Subtracting 3Ah numbers the keys from 1: 3Bh gives <F1> and 44h gives <F10>.
    if (scanCode >= 0x3B && scanCode <= 0x44) return "<F" + std::to_string(scanCode - 0x3A) + ">";
    return "*";
}

}  // namespace

std::string typeAheadNotice(std::span<const pc::Key> oldest, std::size_t total) {
    if (total == 0) return {};
    std::string text = "ahead " + std::to_string(total) + ":";
    if (!oldest.empty()) text += ' ';
    for (const pc::Key& key : oldest) {
        if (key.character >= 0x20 && key.character < 0x7F) {
            text += static_cast<char>(key.character);
        } else if (key.character == 0) {
            // A zero character marks an extended key, told apart by its scan code.
            text += extendedKeyName(key.scanCode);
        } else {
            text += '.';
        }
    }
    return text;
}

}  // namespace host
