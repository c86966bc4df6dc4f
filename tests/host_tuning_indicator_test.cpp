// The tuning indicator in the room the panel leaves, read as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tuning_indicator.h"

namespace {

host::TuningSnapshot receiving() {
    host::TuningSnapshot s;
    s.markHz = 2128;
    s.spaceHz = 2298;
    s.markDb = 0;
    s.spaceDb = -60;
    s.afcHz = 3;
    s.squelchOpen = true;
    s.recordingLeft = 11.2;
    s.stripLowHz = 1875;
    s.stripHighHz = 2545;
    return s;
}

// The room a layer is given, which it moves past what it drew.
host::GridLayout& room(host::GridLayout&& layout) {
    return layout;
}

host::GridLayout layout(int rows, int panelEnd = 49) {
    return {25, panelEnd, rows > 26 ? 26 : rows};
}

TEST(TuningIndicator, ThePanelRowHoldsWhatFitsEachPartWhole) {
    const struct {
        int columns, panelEnd;
        const char* shown;
    } cases[] = {
        {100, 49, "  M█ S  2128/2298 AFC+3 SQ open end 12s"},
        {80, 49, "  M█ S  2128/2298 AFC+3 SQ open"},  // to the last column
        {80, 60, "  M█ S  2128/2298"},
        {80, 72, "  M█ S"},
        {80, 75, ""},
    };
    for (const auto& c : cases) {
        host::CellGrid grid(c.columns, 26);
        host::renderTuningIndicator(grid, room(layout(26, c.panelEnd)), receiving());
        const std::string row = grid.rowText(25);  // blank up to the panel's end
        EXPECT_EQ(row.substr(std::min<std::size_t>(row.size(), c.panelEnd)), c.shown)
            << c.columns << " " << c.panelEnd;
    }
}

TEST(TuningIndicator, AutoMarkAndARecordingsEnd) {
    host::TuningSnapshot s = receiving();
    s.autoMark = true;
    s.afcHz.reset();
    s.squelchOpen = false;
    s.recordingLeft = 0;
    host::CellGrid grid(100, 26);
    host::renderTuningIndicator(grid, room(layout(26)), s);
    EXPECT_EQ(grid.rowText(25).substr(49), "  M█ S  2128/2298 AUTO SQ shut END");
}

TEST(TuningIndicator, TheStripShowsASignalOffTheTonesWithTheTonesMarked) {
    host::TuningSnapshot s = receiving();
    s.strip.assign(40, -70.0f);
    s.strip[20] = -30;  // a signal at 2211 Hz, between the receiver's tones
    host::CellGrid grid(80, 27);
    EXPECT_EQ(host::tuningStripBins(grid, layout(27)), 64);
    host::renderTuningIndicator(grid, room(layout(27)), s);
    const std::string row = grid.rowText(26);
    EXPECT_EQ(row.substr(0, 11), " tune 1875 ");
    EXPECT_EQ(grid.cell(26, 11 + 20).glyph, U'█');
    EXPECT_EQ(grid.cell(26, 11 + 19).glyph, U' ');  // 40 dB down: empty
    EXPECT_EQ(row.substr(row.size() - 5), " 2545");
    // The receiver's mark (bin 15) and space (bin 25) in reverse video.
    EXPECT_EQ(grid.reverseRuns(26).size(), 2u);
    EXPECT_EQ(grid.styleText(26)[11 + 15], 'r');
    EXPECT_EQ(grid.styleText(26)[11 + 25], 'r');
}

TEST(TuningIndicator, NoStripWithoutARowOrSignal) {
    host::CellGrid small(80, 26);
    EXPECT_EQ(host::tuningStripBins(small, layout(26)), 0);
    host::CellGrid narrow(30, 27);
    EXPECT_EQ(host::tuningStripBins(narrow, layout(27, 29)), 0);
    host::TuningSnapshot s = receiving();
    s.strip.assign(40, -100.0f);
    host::CellGrid grid(80, 27);
    host::renderTuningIndicator(grid, room(layout(27)), s);
    EXPECT_EQ(grid.rowText(26), " tune 1875" + std::string(41, ' ') + " 2545");
}

}  // namespace
