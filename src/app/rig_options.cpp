#include "app/rig_options.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/ptt_options.h"
#include "line/amateur_band.h"
#include "line/cat_ptt.h"
#include "line/rig_frequency.h"
#include "pc/user_error.h"

namespace app {

namespace {

std::optional<std::int64_t> givenFrequency(const Options& options) {
    if (!options.frequencyMhz) return std::nullopt;
    const auto hz = static_cast<std::int64_t>(std::llround(*options.frequencyMhz * 1e6));
    if (line::bandOf(hz).empty()) {
        char typed[32];
        std::snprintf(typed, sizeof typed, "%g", *options.frequencyMhz);
        throw pc::UserError(std::string("--freq ") + typed +
                            ": not in an amateur band (the frequency is in MHz, as 14.085)");
    }
    return hz;
}

// The rig as --rig names it, or the rigctld that keys the PTT, which takes another client for
// the frequency; a rig on a serial port is the CAT PTT's alone.
void setRig(SessionConfig::Frequency& frequency, const Options& options) {
    if (!options.rig.empty()) {
        // The same form as a CAT PTT's rig.
        PttChoice rig;
        try {
            rig = parsePtt("cat:" + options.rig);
        } catch (const pc::UserError&) {
            throw pc::UserError("--rig " + options.rig +
                                ": not MODEL:DEVICE[:BAUD] (the model as rigctl -l lists it; "
                                "2:HOST:PORT for rigctld)");
        }
        // Two links on one serial port would talk over each other.
        if (options.softwareTu && options.ptt.starts_with("cat:") && rig.device.starts_with('/') &&
            parsePtt(options.ptt).device == rig.device) {
            throw pc::UserError("--rig " + options.rig + " and --ptt " + options.ptt +
                                " both open " + rig.device +
                                "; run rigctld on the rig and give both 2:localhost:4532");
        }
        frequency.rig = rig;
        frequency.rigOption = "--rig " + options.rig;
        return;
    }
    if (!options.softwareTu || !options.ptt.starts_with("cat:")) return;
    const PttChoice ptt = parsePtt(options.ptt);
    if (ptt.model != line::CatPtt::networkRigModel) return;
    frequency.rig = ptt;
    frequency.rigOption = "--ptt " + options.ptt;
    frequency.rigMayFail = true;  // the PTT's own link says what is wrong
}

}  // namespace

SessionConfig::Frequency frequencyFor(const Options& options) {
    SessionConfig::Frequency frequency;
    frequency.givenHz = givenFrequency(options);
    setRig(frequency, options);
    return frequency;
}

std::function<std::optional<std::int64_t>()> openFrequency(const SessionConfig::Frequency& from) {
    std::shared_ptr<line::RigFrequency> rig;
    if (from.rig) {
        try {
            rig = std::make_shared<line::RigFrequency>(from.rig->model, from.rig->device,
                                                       from.rig->baud, from.rigOption);
        } catch (const pc::UserError&) {
            if (!from.rigMayFail) throw;
        }
    }
    const std::optional<std::int64_t> given = from.givenHz;
    if (!rig && !given) return {};
    return [rig, given]() -> std::optional<std::int64_t> {
        if (rig) {
            if (const auto hz = rig->hertz()) return hz;
        }
        return given;
    };
}

}  // namespace app
