/*
 * Keeps the latest audio summary and PTT note, and passes news on two ways: the two texts joined
 * go to the panel when there is one, and a message stream, when given, gets a line as a device is
 * lost or returns and for a PTT note that is not empty.
 */
#include "app/station_notes.h"

namespace app {

void StationNotes::show() {
    if (!panel_) return;
    // With either text empty the plain sum is the other one alone, so no stray comma shows.
    panel_->setDeviceNote(audio_.empty() || ptt_.empty() ? audio_ + ptt_ : audio_ + ", " + ptt_);
}

void StationNotes::tell(const std::string& was, const std::string& now, const std::string& device,
                        const char* way) {
    if (!out_ || was == now) return;
    if (now.empty()) {
        std::fprintf(out_, "rtty: audio %s %s is back\n", way, device.c_str());
    } else {
        std::fprintf(out_, "rtty: audio %s %s lost (%s); waiting for it to come back\n", way,
                     device.c_str(), now.c_str());
    }
}

void StationNotes::audioChanged(const tu::LiveAudioStatus& status) {
    // Compared with the old losses before these are overwritten below; otherwise both sides would
    // match and nothing would print.
    tell(inputLost_, status.inputLost, status.inputDevice, "input");
    tell(outputLost_, status.outputLost, status.outputDevice, "output");
    inputLost_ = status.inputLost;
    outputLost_ = status.outputLost;
    audio_ = status.summary();
    show();
}

void StationNotes::pttNote(pc::Ticks, const std::string& note) {
    if (out_ && !note.empty()) std::fprintf(out_, "rtty: %s\n", note.c_str());
    ptt_ = note;
    show();
}

}  // namespace app
