/*
 * Puts the audio state in a few words: a lost input comes before a lost output, and either before
 * the xruns.
 */
#include "tu/live_audio_status.h"

namespace tu {

std::string LiveAudioStatus::summary() const {
    if (!inputLost.empty()) return "AUDIO IN LOST";
    if (!outputLost.empty()) return "AUDIO OUT LOST";
    const long xruns = overruns + underruns;
    if (xruns == 0) return {};
    return "audio " + std::to_string(xruns) + (xruns == 1 ? " xrun" : " xruns");
}

}  // namespace tu
