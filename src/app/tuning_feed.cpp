/*
 * Gathers the tuning indicator's picture from the receiver, the input monitor and the machine's
 * clock. snapshot() refills one stored picture when it is due and otherwise returns it as it
 * stands; the caller gets a reference, so the next refill changes what it sees. The band scan is
 * fed in the same pass, and hint() compares its finding with the tones just stored.
 */
#include "app/tuning_feed.h"

#include <cmath>
#include <string>

#include "tu/tu_settings.h"

namespace app {

namespace {

constexpr std::int64_t refreshNs = 100'000'000;
constexpr double marginHz = 250;  // of the band shown, beyond each tone
// A pair heard this far from the receiver's (its lower tone, or its shift) is elsewhere.
constexpr double elsewhereHz = 30;

std::string hz(double value) {
    return std::to_string(std::lround(value));
}

}  // namespace

TuningFeed::TuningFeed(const tu::AfskTerminalUnit& unit, const tu::InputMonitor& monitor,
                       const pc::Machine& machine, const host::HostTime& time)
    : unit_(unit), monitor_(monitor), machine_(machine), time_(time) {}

bool TuningFeed::toggleWideView() {
    wide_ = !wide_;
    taken_ = false;  // shown at once
    return wide_;
}

const host::TuningSnapshot& TuningFeed::snapshot(int bins) {
    const std::int64_t now = time_.monotonicNs();
    // A picture younger than 100 ms is reused, unless the strip's width has changed, as after a
    // resize, or toggleWideView() has cleared taken_.
    if (taken_ && now - takenNs_ < refreshNs && static_cast<int>(shown_.strip.size()) == bins)
        return shown_;
    taken_ = true;
    takenNs_ = now;
    const tu::Settings& settings = unit_.settings();
    shown_.squelchOpen = unit_.gate().open;
    shown_.markHz = unit_.markHz();
    shown_.spaceHz = unit_.spaceHz();
    shown_.markDb = monitor_.levelDb(shown_.markHz);
    shown_.spaceDb = monitor_.levelDb(shown_.spaceHz);
    shown_.autoMark = settings.autoMark;
    // The centre of the pair as set: a mark of 2125 and a shift of 170 give 2210.
    const double setCentre = settings.markHz + settings.shiftHz / 2;
    const double centre = (shown_.markHz + shown_.spaceHz) / 2;
    shown_.afcHz.reset();
    // How far the receiver has drifted from the set centre: 2215 against 2210 shows +5. During a
    // search there is no set place to measure from, so it stays empty.
    if (!settings.autoMark && settings.afc) shown_.afcHz = centre - setCentre;
    const pc::Ticks end = unit_.recordingEnd();
    shown_.recordingLeft.reset();
    if (end != pc::never)
        shown_.recordingLeft = static_cast<double>(end - machine_.now()) / pc::ticksPerSecond;
    // The band around where the pair was set, or, found by --mark auto, where it is now: a
    // signal off the tones shows beside them.
    const double bandCentre = settings.autoMark ? centre : setCentre;
    // A shift of 170 gives 85 + 250 = 335, so a pair centred on 2210 is shown from 1875 to 2545
    // Hz.
    const double half = settings.shiftHz / 2 + marginHz;
    shown_.stripLowHz = wide_ ? tu::lowestMarkHz : bandCentre - half;
    shown_.stripHighHz = wide_ ? tu::highestMarkHz : bandCentre + half;
    // With no bins the strip is empty, which stripShown() reads as no row for it.
    shown_.strip.resize(static_cast<std::size_t>(bins));
    monitor_.spectrum(shown_.stripLowHz, shown_.stripHighHz, shown_.strip);

    scan_.look(monitor_);
    // Cleared at each refill, so a hint goes away once the gate opens or the signal is gone.
    shown_.hint.clear();
    shown_.hintBrief.clear();
    const auto heard = scan_.heard();
    if (heard && !shown_.squelchOpen) hint(heard->lowHz, heard->shiftHz);
    return shown_;
}

void TuningFeed::hint(double lowHz, double shiftHz) {
    // The lower tone is compared, not mark, so a reversed receiver still matches the pair it is
    // on.
    const double receiverLow = std::min(shown_.markHz, shown_.spaceHz);
    const double receiverShift = std::abs(shown_.spaceHz - shown_.markHz);
    // Both must be close for silence. With the receiver on 2125/2295, a pair at 2140/2310 is only
    // 15 Hz off and gives no hint, while 2125/2550 has the same low tone but a shift 255 Hz wider
    // and is pointed out.
    if (std::abs(lowHz - receiverLow) < elsewhereHz &&
        std::abs(shiftHz - receiverShift) < elsewhereHz)
        return;
    const std::string pair = hz(lowHz) + "/" + hz(lowHz + shiftHz);
    shown_.hint = "signal at " + pair + " Hz: Ctrl+] A tunes to it";
    shown_.hintBrief = "signal " + pair + ": Ctrl+] A";
}

}  // namespace app
