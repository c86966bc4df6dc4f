// The tuning indicator in the room the panel leaves, read as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tuning_indicator.h"
#include "host_tuning_snapshot.h"
#include "support/grid_text.h"

namespace {

using testing_support::rowText;

using testing_support::reverseRuns;
using testing_support::styleText;

using testing_support::receivingSnapshot;

// The room a layer is given, which it moves past what it drew.
host::GridLayout& room(host::GridLayout&& layout) {
    return layout;
}

host::GridLayout layout(int rows) {
    return {25, {}, rows > 26 ? 26 : rows, rows};
}

// The panel's row as the indicator alone fills it.
std::string panelRow(int columns, const host::TuningSnapshot& shown) {
    host::CellGrid grid(columns, 26);
    host::GridLayout room = layout(26);
    host::renderTuningIndicator(grid, room, shown);
    room.panel.render(grid, 25);
    return rowText(grid, 25);
}

TEST(TuningIndicator, ThePanelRowHoldsTheLevelsTonesAfcSquelchAndTheEnd) {
    EXPECT_EQ(panelRow(100, receivingSnapshot()), "M█ S  2128/2298 AFC+3 SQ open end 12s");
    EXPECT_EQ(panelRow(30, receivingSnapshot()), "M█S  2128/2298 AFC+3 SQ 12s");  // in short
    host::TuningSnapshot s = receivingSnapshot();
    s.autoMark = true;
    s.afcHz.reset();
    s.squelchOpen = false;
    s.recordingLeft = 0;
    EXPECT_EQ(panelRow(100, s), "M█ S  2128/2298 AUTO SQ shut END");
    // A signal the tones miss: the hint after them, in short where the row is short.
    s.hint = "signal at 1500/1670 Hz: Ctrl+] A tunes to it";
    s.hintBrief = "signal 1500/1670: Ctrl+] A";
    EXPECT_EQ(panelRow(100, s),
              "M█ S  2128/2298 AUTO SQ shut END  signal at 1500/1670 Hz: Ctrl+] A tunes to it");
    EXPECT_EQ(panelRow(60, s), "M█S  2128/2298 AUTO SQ END  signal 1500/1670: Ctrl+] A");
}

TEST(TuningIndicator, TheStripShowsASignalOffTheTonesWithTheTonesMarked) {
    host::TuningSnapshot s = receivingSnapshot();
    s.strip.assign(40, -70.0f);
    s.strip[20] = -30;  // a signal at 2211 Hz, between the receiver's tones
    host::CellGrid grid(80, 27);
    EXPECT_EQ(host::tuningStripBins(grid, layout(27)), 64);
    host::renderTuningIndicator(grid, room(layout(27)), s);
    const std::string row = rowText(grid, 26);
    EXPECT_EQ(row.substr(0, 11), " tune 1875 ");
    EXPECT_EQ(grid.cell(26, 11 + 20).glyph, U'█');
    EXPECT_EQ(grid.cell(26, 11 + 19).glyph, U' ');  // 40 dB down: empty
    EXPECT_EQ(row.substr(row.size() - 5), " 2545");
    // The receiver's mark (bin 15) and space (bin 25) in reverse video.
    EXPECT_EQ(reverseRuns(grid, 26).size(), 2u);
    EXPECT_EQ(styleText(grid, 26)[11 + 15], 'r');
    EXPECT_EQ(styleText(grid, 26)[11 + 25], 'r');
}

TEST(TuningIndicator, NoStripWithoutARowOrSignal) {
    host::CellGrid small(80, 26);
    EXPECT_EQ(host::tuningStripBins(small, layout(26)), 0);
    host::CellGrid narrow(30, 27);
    EXPECT_EQ(host::tuningStripBins(narrow, layout(27)), 0);
    host::TuningSnapshot s = receivingSnapshot();
    s.strip.assign(40, -100.0f);
    host::CellGrid grid(80, 27);
    host::renderTuningIndicator(grid, room(layout(27)), s);
    EXPECT_EQ(rowText(grid, 26), " tune 1875" + std::string(41, ' ') + " 2545");
}

}  // namespace
