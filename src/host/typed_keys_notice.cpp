/*
 * Both observers call told() before adding their count, and text() words whichever counts are not
 * zero.
 */
#include "host/typed_keys_notice.h"

namespace host {

bool TypedKeysNotice::shown() const {
    // The counts are tested too, since toldNs_ starts at zero without anything having been told.
    return (refused_ != 0 || dropped_ != 0) && time_.monotonicNs() - toldNs_ < shownNs;
}

void TypedKeysNotice::told() {
    // An expired notice's counts are dropped here; a running one keeps them and its ten seconds
    // start again.
    if (!shown()) refused_ = dropped_ = 0;
    toldNs_ = time_.monotonicNs();
}

void TypedKeysNotice::typedKeysRefused(pc::Ticks, std::size_t count) {
    told();
    refused_ += count;
}

void TypedKeysNotice::typedKeysDropped(pc::Ticks, std::size_t count) {
    told();
    dropped_ += count;
}

std::string TypedKeysNotice::text() const {
    if (!shown()) return {};
    // Short enough for the room beside the panel in 80 columns.
    const std::string refused = std::to_string(refused_), dropped = std::to_string(dropped_);
    if (dropped_ == 0) return "paste cut: " + refused + " keys refused";
    if (refused_ == 0) return "F10 first: " + dropped + " keys dropped";
    return refused + " keys refused, " + dropped + " dropped";
}

}  // namespace host
