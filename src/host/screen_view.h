#pragma once
#include <functional>
#include <memory>

#include "host/frame.h"
#include "host/frame_output.h"
#include "host/line_panel.h"
#include "host/screen_composer.h"
#include "pc/machine.h"

namespace host {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// Shows the machine's page 0 and the line panel in the user's terminal: each update composes
// the frame of the terminal's present size and hands it to the output, which draws what changed.
class ScreenView {
  public:
    // In ncurses' standard screen, at its size.
    ScreenView(pc::Machine& machine, LinePanel& panel);
    // On `output`, at the size that `size` gives.
    ScreenView(pc::Machine& machine, LinePanel& panel, FrameOutput& output,
               std::function<TerminalSize()> size);
    ~ScreenView();
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;

    void update();   // composes the frame and shows it
    void resized();  // the terminal's size changed: the next frame is drawn whole

    // A further indicator, composed after the screen and the panel.
    void addLayer(FrameLayer layer) { composer_.addLayer(std::move(layer)); }
    void useAsciiGlyphs() { composer_.useAsciiGlyphs(); }
    const Frame& lastFrame() const { return last_; }

  private:
    std::unique_ptr<FrameOutput> ownOutput_;
    FrameOutput& output_;
    std::function<TerminalSize()> size_;
    ScreenComposer composer_;
    Frame last_;
};

}  // namespace host
