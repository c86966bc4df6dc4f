#pragma once
#include <cstdint>
#include <vector>

#include "host/line_panel.h"
#include "pc/machine.h"

namespace host {

// Draws the machine's page 0 in the user's terminal with ncurses: each cell as its code page
// 437 glyph, only changed cells redrawn, the machine's cursor, and the line panel below when
// there is a row for it. A terminal too small gets a notice instead.
class ScreenView {
  public:
    ScreenView(pc::Machine& machine, LinePanel& panel);

    void update();   // draws what changed since the last call
    void resized();  // the terminal's size changed: everything is drawn again

  private:
    bool fits() const;
    void drawNotice();
    void drawPanel();

    pc::Machine& machine_;
    LinePanel& panel_;
    std::vector<pc::Cell> shown_;
    bool valid_ = false;
    std::uint64_t generationShown_ = ~0ull;
    std::string panelShown_;
};

}  // namespace host
