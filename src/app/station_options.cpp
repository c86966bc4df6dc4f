/*
 * Copies the operator's call, report, frequency, macros and contact log from the options into the
 * session's configuration, throwing as soon as one of them cannot be used.
 */
#include "app/station_options.h"

#include "app/call_sign.h"
#include "app/rig_options.h"
#include "app/run_outputs.h"
#include "app/text_file.h"
#include "pc/user_error.h"

namespace app {

void setOperatorStation(SessionConfig& config, const Options& options) {
    if (options.call) {
        config.program.cwIdMessage = cwIdMessageFor(*options.call);
        config.operatorStation.myCall = *options.call;
        // Maps a to z alone, whatever the locale: "k1abc/p" becomes "K1ABC/P". cwIdMessageFor has
        // been given the call as typed.
        for (char& c : config.operatorStation.myCall)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    config.operatorStation.rst = options.rst;
    config.frequency = frequencyFor(options);
    if (!options.macros.empty()) {
        config.macros =
            host::MacroBank::parse(readTextFile(options.macros, "macros"), options.macros);
        // Can be asked only once the macros are parsed; a bank that does not use the call is
        // accepted without one.
        if (!options.call && config.macros->uses(host::MacroField::myCall))
            throw pc::UserError(options.macros + " uses {MYCALL}: give your call with --call");
    }
    // Checked now, opened as the run starts: a run refused before then leaves it as it was.
    if (!options.adif.empty()) refuseUnwritable(options.adif, "ADIF log");
    config.adif = options.adif;
}

}  // namespace app
