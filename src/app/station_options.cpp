#include "app/station_options.h"

#include <cmath>
#include <cstdio>

#include "app/call_sign.h"
#include "app/run_outputs.h"
#include "app/text_file.h"
#include "line/amateur_band.h"
#include "pc/user_error.h"

namespace app {

void setOperatorStation(SessionConfig& config, const Options& options) {
    if (options.call) {
        config.program.cwIdMessage = cwIdMessageFor(*options.call);
        config.operatorStation.myCall = *options.call;
        for (char& c : config.operatorStation.myCall)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    config.operatorStation.rst = options.rst;
    if (options.frequencyMhz) {
        const auto hz = static_cast<std::int64_t>(std::llround(*options.frequencyMhz * 1e6));
        if (line::bandOf(hz).empty()) {
            char typed[32];
            std::snprintf(typed, sizeof typed, "%g", *options.frequencyMhz);
            throw pc::UserError(std::string("--freq ") + typed +
                                ": not in an amateur band (the frequency is in MHz, as 14.085)");
        }
        config.operatorStation.frequencyHz = [hz] { return std::optional<std::int64_t>(hz); };
    }
    if (!options.macros.empty()) {
        config.macros =
            host::MacroBank::parse(readTextFile(options.macros, "macros"), options.macros);
        if (!options.call && config.macros->uses(host::MacroField::myCall))
            throw pc::UserError(options.macros + " uses {MYCALL}: give your call with --call");
    }
    // Checked now, opened as the run starts: a run refused before then leaves it as it was.
    if (!options.adif.empty()) refuseUnwritable(options.adif, "ADIF log");
    config.adif = options.adif;
}

}  // namespace app
