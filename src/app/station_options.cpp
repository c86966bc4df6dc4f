#include "app/station_options.h"

#include "app/call_sign.h"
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
    if (!options.macros.empty()) {
        config.macros = host::MacroBank::load(options.macros);
        if (!options.call && config.macros->uses(host::MacroField::myCall))
            throw pc::UserError(options.macros + " uses {MYCALL}: give your call with --call");
    }
    config.adif = options.adif;
}

}  // namespace app
