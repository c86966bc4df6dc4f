#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_time.h"
#include "host/screen_composer.h"
#include "pc/serial_line.h"

namespace host {

// A notice that the panel shows once, for `shownNs` of the host's clock, then never again in
// the run: from `show()`, or, attached to the line, from the first time the program keys the
// transmitter (RTS on).
class PanelNotice : public pc::SerialLine {
  public:
    static constexpr std::int64_t shownNs = 20'000'000'000;

    explicit PanelNotice(std::string text, const HostTime& time = steadyHostTime())
        : text_(std::move(text)), time_(time) {}

    void rtsChanged(pc::Ticks, bool on) override {
        if (on) show();
    }
    void show() {
        if (!shownFromNs_) shownFromNs_ = time_.monotonicNs();
    }
    bool shown() const { return shownFromNs_.has_value(); }
    // The text while it is shown, else empty.
    std::string_view current() const {
        return shownFromNs_ && time_.monotonicNs() - *shownFromNs_ < shownNs
                   ? std::string_view(text_)
                   : std::string_view();
    }

  private:
    std::string text_;
    const HostTime& time_;
    std::optional<std::int64_t> shownFromNs_;
};

// Each text that is not empty as a notice on the panel's row, in the room the panel leaves
// (PanelLine); nothing where the terminal has no panel row.
void addPanelNotices(GridLayout& layout, std::initializer_list<std::string_view> texts);

}  // namespace host
