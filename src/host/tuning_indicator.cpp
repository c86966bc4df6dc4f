/*
 * Draws the tuning aid from one snapshot: short items on the line panel, and a strip of spectrum
 * bins in the next free row. The strip's width is settled beforehand by tuningStripBins(), and the
 * drawing takes as many bins as the snapshot holds. Either part is left out when the layout has no
 * place for it.
 */
#include "host/tuning_indicator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace host {

namespace {

constexpr std::array<const char*, 9> blocks = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr double floorDb = -60;      // the levels' empty glyph; full scale is the full block
constexpr double stripRangeDb = 40;  // the strip: its strongest bin full, 40 dB below empty
constexpr double silenceDb = -80;    // a band with nothing stronger is shown empty

// Maps the range that ends at `top` onto nine glyphs, clamping what lies outside: with the
// defaults, -30 dB is a share of 0.5 and gives blocks[4], the half block.
const char* blockFor(double db, double top = 0, double range = -floorDb) {
    const double share = std::clamp((db - (top - range)) / range, 0.0, 1.0);
    return blocks[static_cast<std::size_t>(std::lround(share * 8))];
}

std::string hz(double value) {
    return std::to_string(static_cast<long>(std::lround(value)));
}

// 11 characters before the bins and 5 after them, with four-digit frequencies.
constexpr int stripLabels = 16;  // " tune 1875 " and " 2545"

void addPanelItems(PanelLine& line, const TuningSnapshot& shown) {
    const std::string mark = std::string("M") + blockFor(shown.markDb);
    const std::string space = std::string("S") + blockFor(shown.spaceDb);
    line.add(PanelPart::essential, {mark + " " + space, mark + space});
    line.add(PanelPart::detail, {hz(shown.markHz) + "/" + hz(shown.spaceHz)});
    if (shown.autoMark) {
        line.add(PanelPart::detail, {"AUTO"});
    } else if (shown.afcHz) {
        // The sign is always printed: 12.4 Hz gives "AFC+12".
        char offset[16];
        std::snprintf(offset, sizeof offset, "AFC%+ld", std::lround(*shown.afcHz));
        line.add(PanelPart::detail, {offset});
    }
    line.add(PanelPart::detail, {shown.squelchOpen ? "SQ open" : "SQ shut", "SQ",
                                 shown.squelchOpen ? CellStyle::reverse : CellStyle::normal});
    // Rounded up, so 0.2 seconds left still shows "1s" and END appears only at zero or below.
    if (shown.recordingLeft) {
        const std::string left =
            std::to_string(std::lround(std::ceil(std::max(0.0, *shown.recordingLeft)))) + "s";
        if (*shown.recordingLeft <= 0) {
            line.add(PanelPart::detail, {"END"});
        } else {
            line.add(PanelPart::detail, {"end " + left, left});
        }
    }
    line.addNotice(shown.hint, shown.hintBrief);
}

}  // namespace

int tuningStripBins(const CellGrid& grid, const GridLayout& layout) {
    if (layout.freeRow >= layout.freeEnd) return 0;
    // 80 columns or more give 64 bins, 32 give 16, and anything narrower gives no strip.
    const int bins = std::min(grid.columns(), 80) - stripLabels;
    return bins >= 16 ? bins : 0;
}

void renderTuningIndicator(CellGrid& grid, GridLayout& layout, const TuningSnapshot& shown) {
    if (layout.panelRow >= 0) addPanelItems(layout.panel, shown);
    const int bins = static_cast<int>(shown.strip.size());
    // An empty strip must end here: the bin width divides by the count, and the strongest bin is
    // read from the strip.
    if (bins == 0 || layout.freeRow >= layout.freeEnd) return;
    const int row = layout.freeRow;
    int column = grid.write(row, 0, " tune " + hz(shown.stripLowHz) + " ");
    const double width = (shown.stripHighHz - shown.stripLowHz) / bins;
    const auto binOf = [&](double f) {
        // Rounded down rather than toward zero, so a tone just below the strip's low edge falls in
        // bin -1 and marks nothing.
        return static_cast<int>(std::floor((f - shown.stripLowHz) / width));
    };
    const int markBin = binOf(shown.markHz), spaceBin = binOf(shown.spaceHz);
    // Scaled to the strongest bin, so that a weak signal stands out of its noise as well.
    const double top =
        std::max(*std::ranges::max_element(shown.strip), static_cast<float>(silenceDb));
    for (int i = 0; i < bins && column < grid.columns(); ++i) {
        const bool tone = i == markBin || i == spaceBin;
        const double db = shown.strip[static_cast<std::size_t>(i)];
        // With the strongest bin at -20 dB, one at -40 is half full and one at -60 empty; a strip
        // with nothing above -80 stays blank, though its tone bins are still reversed.
        column = grid.write(row, column, top > silenceDb ? blockFor(db, top, stripRangeDb) : " ",
                            tone ? CellStyle::reverse : CellStyle::normal);
    }
    grid.write(row, column, " " + hz(shown.stripHighHz));
    // Claims the row, so that what is drawn next starts below it.
    layout.freeRow = row + 1;
}

}  // namespace host
