#include <cstdio>

#include "app/audio_listing.h"
#include "app/options.h"
#include "app/session.h"
#include "app/session_config_for.h"
#include "pc/user_error.h"
#include "safety/crash_handlers.h"
#include "safety/guardian.h"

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
        std::fprintf(stderr, "rtty: %s\n", pc::shownOnOneLine(e.what()).c_str());
        return 2;
    }
}
