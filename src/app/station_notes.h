#pragma once
#include <cstdio>
#include <string>

#include "host/line_panel.h"
#include "pc/clock.h"
#include "tu/live_audio_status.h"

namespace app {

// What a station on a sound card tells the user of its sound devices and its PTT: in the
// interactive panel's note, or, headless, a line on standard error at each loss, return and
// PTT warning.
class StationNotes {
  public:
    StationNotes(host::LinePanel* panel, std::FILE* messages) : panel_(panel), out_(messages) {}

    void audioChanged(const tu::LiveAudioStatus& status);
    void pttNote(pc::Ticks, const std::string& note);

  private:
    void show();
    void tell(const std::string& was, const std::string& now, const std::string& device,
              const char* way);

    host::LinePanel* panel_;
    std::FILE* out_;
    std::string audio_, ptt_;
    std::string inputLost_, outputLost_;
};

}  // namespace app
