#include "tu/unshift_on_space.h"

namespace tu {

namespace {

// Blank, line feed and carriage return read the same in either case: they need no shift.
bool eitherCase(std::uint8_t code) {
    return code == 0 || code == 2 || code == 8;
}

}  // namespace

bool FiguresAfterSpace::figsNeededBefore(std::uint8_t code) {
    code &= 0x1F;
    if (code == murrayFigs || code == murrayLtrs) {
        figures_ = code == murrayFigs;
        spaceSince_ = false;
        return false;
    }
    if (code == murraySpace) {
        spaceSince_ = spaceSince_ || figures_;
        return false;
    }
    if (eitherCase(code) || !spaceSince_) return false;
    spaceSince_ = false;
    return true;
}

bool LettersAfterSpace::ltrsNeededAfter(std::uint8_t code) {
    code &= 0x1F;
    if (code == murrayFigs || code == murrayLtrs) {
        figures_ = code == murrayFigs;
        return false;
    }
    if (code != murraySpace || !figures_) return false;
    figures_ = false;
    return true;
}

}  // namespace tu
