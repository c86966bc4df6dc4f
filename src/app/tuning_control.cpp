/*
 * Carries out the operator's tuning keys on the running receiver and words the answer for the
 * panel. command() changes a copy of the unit's settings and passes it to retune(), which applies
 * it or reports the refusal. W alone goes to the tuning feed, as it changes the view and not the
 * receiver.
 */
#include "app/tuning_control.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "pc/user_error.h"
#include "tu/tone_pair.h"
#include "tu/tone_plan.h"

namespace app {

namespace {

std::string hz(double value) {
    return std::to_string(std::lround(value));
}

std::string tonesText(const tu::Settings& settings) {
    const tu::TonePair tones = tu::tonePair(settings);
    return "mark " + hz(tones.markHz) + " space " + hz(tones.spaceHz) + " Hz";
}

}  // namespace

bool TuningControl::isTuningKey(char which) {
    return std::string_view("ra+-sw").find(which) != std::string_view::npos;
}

// Without a search the settings already say where the pair is. During one the unit's own tones do,
// so they are rounded to whole hertz and fixed: tones of 1274.6 and 1445.2 become a markHz of 1275
// and a shiftHz of 171. markHz takes the lower tone whichever of the two is mark; reverse is kept.
tu::Settings TuningControl::heldWhereFound() const {
    tu::Settings settings = unit_.settings();
    if (!settings.autoMark) return settings;
    const double low = std::min(unit_.markHz(), unit_.spaceHz());
    settings.markHz = std::round(low);
    settings.shiftHz = std::round(std::abs(unit_.spaceHz() - unit_.markHz()));
    settings.autoMark = settings.autoShift = false;
    return settings;
}

std::string TuningControl::retune(pc::Ticks now, const tu::Settings& settings,
                                  const std::string& said) {
    try {
        unit_.retune(now, settings);
    } catch (const pc::UserError& error) {
        // The refusal becomes the panel's text, so a key pressed at the edge of the range does not
        // end the session.
        return std::string("not retuned: ") + error.what();
    }
    return said;
}

std::string TuningControl::command(pc::Ticks now, char which) {
    if (which == 'w') {
        // Handled ahead of the recording test, because the strip's view can be switched whether or
        // not there is audio to tune.
        if (!feed_) return "no tuning strip here";
        const std::string where =
            feed_->toggleWideView() ? "strip: the whole band" : "strip: around the tones";
        return feed_->stripShown() ? where : where + " (shown from 25 rows)";
    }
    if (!unit_.hasRecording()) return "nothing to tune: no audio in";
    tu::Settings settings = unit_.settings();
    switch (which) {
        case 'r':
            settings.reverse = !settings.reverse;
            return retune(now, settings,
                          (settings.reverse ? "reversed: " : "not reversed: ") +
                              (settings.autoMark ? std::string("AUTO") : tonesText(settings)));
        case 'a':
            settings.autoMark = true;
            settings.autoShift = true;
            return retune(now, settings, "finding the signal (AUTO)");
        case '+':
        case '-':
            // Ends a search first, as moving a pair that is still being looked for would have no
            // fixed start. The shift stays, so both tones move: 2125 and 2295 go to 2135 and 2305.
            settings = heldWhereFound();
            settings.markHz += which == '+' ? stepHz : -stepHz;
            return retune(now, settings, tonesText(settings));
        case 's': {
            const auto& shifts = tu::standardShiftsHz;
            // Takes the first standard shift clearly above the present one: 170 gives 425, 200
            // also gives 425, and 850 finds none and wraps to 170. The 0.5 keeps 169.8 from
            // stepping to 170, which would look like no change.
            const auto next = std::ranges::upper_bound(shifts, settings.shiftHz + 0.5);
            settings.shiftHz = next == shifts.end() ? shifts.front() : *next;
            // A search goes on at the shift given; it no longer looks for one.
            settings.autoShift = false;
            return retune(now, settings,
                          "shift " + hz(settings.shiftHz) + " Hz: " +
                              (settings.autoMark ? std::string("AUTO") : tonesText(settings)));
        }
        default:
            return {};
    }
}

}  // namespace app
