#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/cell_grid.h"

namespace host {

// What an item of the panel's row is to the layout, which keeps them in this order of need.
enum class PanelPart {
    essential,  // the mode, the lights, the levels: always shown, whatever else wants the room
    detail,     // the tones, AFC, squelch, ...: each whole, the last given up first for notices
    notice,     // prompts and notices, in reverse video: the room left over
};

// One item of the panel's row, in full and in a short form for a row of 80 columns or so.
struct PanelItem {
    PanelItem(std::string text, std::string brief = {}, std::uint8_t style = CellStyle::normal)
        : text(std::move(text)), brief(std::move(brief)), style(style) {}

    std::string text;
    std::string brief;  // empty: the same as in full
    std::uint8_t style = CellStyle::normal;
};

// The items that the layers of a grid put on the panel's row, laid out once they all have.
class PanelLine {
  public:
    // Full forms need this much room left beyond the items themselves, or the notices' whole
    // width where that is more; a narrower row shows the short forms.
    static constexpr int noticeRoom = 30;

    void add(PanelPart part, PanelItem item);
    // A notice; nothing when the text is empty.
    void addNotice(std::string_view text, std::string_view brief = {});

    // Cells that UTF-8 text takes: one a code point.
    static int cellsOf(std::string_view text);

    // Lays the row out in `columns` and draws it on `row`: the essentials, then as many of the
    // details, in order, as leave the notices their room, then the notices, each in full, in
    // short or cut at the right edge; one blank between items.
    void render(CellGrid& grid, int row) const;

  private:
    struct Entry {
        PanelPart part;
        PanelItem item;
    };
    std::vector<Entry> entries_;
};

}  // namespace host
