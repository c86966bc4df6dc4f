/*
 * Builds the snapshot behind the tuning display from the receiver's tones, the input monitor's
 * levels and spectrum, and the machine's clock. One snapshot object is kept and refilled, so the
 * returned reference shows new values after a later refresh, and optional fields are reset before
 * they are set again.
 */
#include "app/tuning_feed.h"

#include <chrono>

namespace app {

namespace {

constexpr std::int64_t refreshNs = 100'000'000;
constexpr std::int64_t squelchHoldNs = 1'500'000'000;
constexpr double marginHz = 250;  // of the band shown, beyond each tone

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TuningFeed::TuningFeed(const tu::AfskTerminalUnit& unit, const tu::InputMonitor& monitor,
                       const tu::Settings& settings, const pc::Machine& machine)
    : unit_(unit), monitor_(monitor), settings_(settings), machine_(machine) {}

const host::TuningSnapshot& TuningFeed::snapshot(int bins) {
    const std::int64_t now = nowNs();
    // A different bin count forces a refresh even inside the interval, since the caller must get a
    // strip of the width it asked for.
    if (taken_ && now - takenNs_ < refreshNs && static_cast<int>(shown_.strip.size()) == bins)
        return shown_;
    taken_ = true;
    takenNs_ = now;
    if (unit_.charactersDelivered() != delivered_) {
        delivered_ = unit_.charactersDelivered();
        // This is the time of the refresh that noticed the new count, not of the character's
        // arrival.
        lastCharacterNs_ = now;
    }
    // The count test matters at the start: lastCharacterNs_ is still 0, which a young steady clock
    // could place within the hold time.
    shown_.squelchOpen = delivered_ > 0 && now - lastCharacterNs_ < squelchHoldNs;
    shown_.markHz = unit_.markHz();
    shown_.spaceHz = unit_.spaceHz();
    shown_.markDb = monitor_.levelDb(shown_.markHz);
    shown_.spaceDb = monitor_.levelDb(shown_.spaceHz);
    shown_.autoMark = settings_.autoMark;
    const double setCentre = settings_.markHz + settings_.shiftHz / 2;
    const double centre = (shown_.markHz + shown_.spaceHz) / 2;
    shown_.afcHz.reset();
    // The drift of the pair from its setting: set to 2125 with shift 170 the centre is 2210, so a
    // pair now centred on 2215 gives +5.
    if (!settings_.autoMark && settings_.afc) shown_.afcHz = centre - setCentre;
    const pc::Ticks end = unit_.recordingEnd();
    shown_.recordingLeft.reset();
    if (end != pc::never)
        shown_.recordingLeft = static_cast<double>(end - machine_.now()) / pc::ticksPerSecond;
    // The band around where the pair was set, or, found by --mark auto, where it is now: a
    // signal off the tones shows beside them.
    const double bandCentre = settings_.autoMark ? centre : setCentre;
    const double half = settings_.shiftHz / 2 + marginHz;
    // For that same setting half is 85 + 250 = 335, and the strip runs from 1875 to 2545 Hz.
    shown_.stripLowHz = bandCentre - half;
    shown_.stripHighHz = bandCentre + half;
    shown_.strip.resize(static_cast<std::size_t>(bins));
    monitor_.spectrum(shown_.stripLowHz, shown_.stripHighHz, shown_.strip);
    return shown_;
}

}  // namespace app
