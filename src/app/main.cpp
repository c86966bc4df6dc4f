#include <cstdio>
#include <string>
#include <string_view>

#include "app/audio_listing.h"
#include "app/options.h"
#include "app/session.h"
#include "app/session_config_for.h"
#include "pc/user_error.h"
#include "safety/crash_handlers.h"
#include "safety/guardian.h"

namespace {

// A message as one line of plain text: control bytes (from a file name, a value given) shown as
// \xHH, as a scenario's messages show them, so that none can move the cursor or end the line.
std::string oneLine(std::string_view message) {
    std::string text;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can key a transmitter: whatever ends the program, or holds it up while
    // keyed, the transmitter is released.
    safety::installCrashHandlers();
    safety::startGuardian();
    try {
        const auto options = app::parseOptions(argc, argv);
        if (!options) return 0;  // the help or the version was asked for, and given
        if (options->listAudio) {
            app::listAudioDevices(stdout);
            return 0;
        }
        app::Session session(app::sessionConfigFor(*options));
        const app::SessionEnd end = session.run();
        if (end.run == pc::Machine::RunEnd::fault)
            std::fprintf(stderr, "rtty: the machine stopped: %s\n", end.faultMessage.c_str());
        return app::exitStatus(end);
    } catch (const pc::UserError& e) {
        std::fprintf(stderr, "rtty: %s\n", oneLine(e.what()).c_str());
        return 2;
    }
}
