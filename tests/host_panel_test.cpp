// The panel's row at every size, read as text: where it goes at 24 and 25 rows without covering
// the program's text, the short forms at 80 columns, notices in the room left over, and the
// ASCII look-alikes of a locale that cannot show the glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/contact_items.h"
#include "host/line_panel.h"
#include "host/panel_notice.h"
#include "host/screen_composer.h"
#include "host/transmit_hints.h"
#include "host/tuning_indicator.h"
#include "host_fake_time.h"
#include "host_tuning_snapshot.h"
#include "pc/machine.h"
#include "support/grid_text.h"

namespace {

using testing_support::rowText;

using testing_support::reverseRuns;

using host::CellGrid;

void put(pc::Video& video, int row, int column, std::string_view text) {
    for (const char c : text) {
        video.setCursor(0, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column++));
        video.writeCharAttr(0, static_cast<std::uint8_t>(c), 0x07, 1);
    }
}

using testing_support::receivingSnapshot;

// A running terminal's page (the function-key line on row 24, the cursor in the window), with
// the tuning indicator and the notices as the interactive session adds them.
struct Running {
    Running() {
        machine.attachLine(&panel);
        put(machine.video(), 24, 0, "F2=SHIFT  F5=XMIT  F6=CWID  F10=END");
        machine.video().setCursor(0, 5, 0);
        composer.addLayer([this](CellGrid&, host::GridLayout& layout) {
            std::vector<std::string_view> texts(notices.begin(), notices.end());
            for (const std::string_view text : texts)
                layout.panel.addNotice(text);
        });
        composer.addLayer([this](CellGrid& grid, host::GridLayout& layout) {
            tuning.strip.assign(static_cast<std::size_t>(host::tuningStripBins(grid, layout)),
                                -70.0f);
            if (!tuning.strip.empty()) tuning.strip[tuning.strip.size() / 2] = -20;
            host::renderTuningIndicator(grid, layout, tuning);
        });
        machine.out(0x3FB, 0x80);  // 45 baud, 5N1.5
        machine.out(0x3F8, 0x00);
        machine.out(0x3F9, 0x0A);
        machine.out(0x3FB, 0x04);
        machine.out(0x3FC, 0x01);  // DTR
    }
    CellGrid grid(int columns, int rows) { return composer.compose(columns, rows); }

    testing_support::FakeHostTime time;
    pc::Machine machine{{80, true}};
    host::LinePanel panel{time};
    host::ScreenComposer composer{machine, panel};
    host::TuningSnapshot tuning = receivingSnapshot();
    std::vector<std::string> notices;
};

const std::string shortPanel = "45Bd DTR PTT BRK DSR RX TX M█S  2128/2298 AFC+3 SQ 12s";
const std::string fullPanel =
    " 45.00 5N1.5   DTR   PTT   BRK   DSR   RX   TX  M█ S  2128/2298 AFC+3 SQ open end 12s";

TEST(HostPanel, At24And25RowsThePanelTakesABlankRowAboveTheFunctionKeys) {
    const std::string keys = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END";
    struct Case {
        int rows;
        std::vector<int> textOnRows;  // of the page, besides the function keys
        int panelRow;                 // of the grid, -1: none
    };
    const Case cases[] = {
        {24, {}, 22},       {25, {}, 23},   {25, {23}, 22},
        {25, {22, 23}, -1}, {24, {22}, -1}, {26, {22, 23}, 25},
    };
    for (const Case& c : cases) {
        Running r;
        for (const int row : c.textOnRows)
            put(r.machine.video(), row, 70, "PROGRAM");
        r.machine.video().setCursor(0, 5, 0);
        const CellGrid grid = r.grid(80, c.rows);
        const std::string what =
            std::to_string(c.rows) + " rows, panel on " + std::to_string(c.panelRow);
        EXPECT_EQ(rowText(grid, c.rows == 24 ? 23 : 24), keys) << what;
        for (const int row : c.textOnRows)
            EXPECT_EQ(rowText(grid, row), std::string(70, ' ') + "PROGRAM") << what;
        for (int row = 22; row < c.rows; ++row) {
            if (row == c.panelRow) {
                EXPECT_EQ(rowText(grid, row), shortPanel) << what;
            } else {
                EXPECT_EQ(rowText(grid, row).find("DTR"), std::string::npos) << what << row;
            }
        }
    }
    // The cursor on the row counts as the program's.
    Running r;
    r.machine.video().setCursor(0, 22, 0);
    EXPECT_EQ(rowText(r.grid(80, 24), 22), "");
}

TEST(HostPanel, At25RowsTheStripTakesTheBlankRowAboveThePanel) {
    Running r;
    const CellGrid grid = r.grid(80, 25);
    EXPECT_EQ(rowText(grid, 23), shortPanel);
    EXPECT_TRUE(rowText(grid, 22).starts_with(" tune 1875 ")) << rowText(grid, 22);
    EXPECT_EQ(rowText(grid, 24), "F2=SHIFT  F5=XMIT  F6=CWID  F10=END");
    // Not over the program's text, and not at 24 rows, where row 22 holds the panel.
    put(r.machine.video(), 22, 70, "PROGRAM");
    r.machine.video().setCursor(0, 5, 0);
    EXPECT_EQ(rowText(r.grid(80, 25), 22), std::string(70, ' ') + "PROGRAM");
    Running short24;
    EXPECT_EQ(rowText(short24.grid(80, 24), 22), shortPanel);
}

TEST(HostPanel, At80ColumnsEveryItemFitsInShortAndAWideRowShowsThemInFull) {
    Running r;
    EXPECT_EQ(rowText(r.grid(80, 26), 25), shortPanel);
    EXPECT_EQ(rowText(r.grid(120, 26), 25), fullPanel);
    // Short forms are short: all of it with room to spare at 80 columns.
    EXPECT_LE(host::PanelLine::cellsOf(shortPanel) + 20, 80);
}

TEST(HostPanel, NoticesTakeTheRoomLeftAndNeverPushTheLightsOrLevelsOff) {
    struct Case {
        int columns;
        std::vector<std::string> notices;
        std::string shown;  // the panel's row
    };
    const std::string lights = "45Bd DTR PTT BRK DSR RX TX M█S ";
    const Case cases[] = {
        {80, {"logged K1ABC"}, shortPanel + "  logged K1ABC"},
        // Details give way from the last, the levels and lights never.
        {80,
         {"CALL? K1ABC_  (Enter, Esc)"},
         lights + " 2128/2298 AFC+3 SQ  CALL? K1ABC_  (Enter, Esc)"},
        {80, {std::string(45, 'N')}, lights + "  " + std::string(45, 'N')},
        {80, {std::string(60, 'N')}, lights + "  " + std::string(47, 'N')},  // cut at the edge
        {80,
         {"ahead 3: CQ", "logged K1ABC"},
         lights + " 2128/2298 AFC+3 SQ  ahead 3: CQ   logged K1ABC"},
        {100, {std::string(60, 'N')}, lights + "  " + std::string(60, 'N')},
        // Nothing gives way to a notice that would not fit anyway: it is cut at the edge.
        {80,
         {"logged K1ABC", std::string(40, 'N')},
         shortPanel + "  logged K1ABC   " + std::string(9, 'N')},
    };
    for (const Case& c : cases) {
        Running r;
        r.notices = c.notices;
        const CellGrid grid = r.grid(c.columns, 26);
        EXPECT_EQ(rowText(grid, 25), c.shown.substr(0, static_cast<std::size_t>(c.columns) + 4))
            << c.columns << " " << c.notices.front();
        EXPECT_EQ(reverseRuns(grid, 25).back().substr(1, 5), c.notices.back().substr(0, 5));
    }
}

TEST(HostPanel, TheCallAndDupeStayWhateverTheNoticesAndTheFrequencyGivesWay) {
    Running r;
    r.composer.addLayer([](CellGrid&, host::GridLayout& layout) {
        host::addContactItems(layout.panel, "DL/K1ABC/P", true, "14.085");
    });
    CellGrid grid = r.grid(80, 26);
    EXPECT_EQ(rowText(grid, 25),
              "45Bd DTR PTT BRK DSR RX TX M█S  DL/K1ABC/P DUPE 2128/2298 AFC+3 SQ "
              "12s 14.085");
    EXPECT_EQ(testing_support::reverseRuns(grid, 25),
              (std::vector<std::string>{"DTR", "DSR", "DUPE", "SQ"}));
    r.notices = {"logged K1ABC"};
    EXPECT_EQ(rowText(r.grid(80, 26), 25),
              "45Bd DTR PTT BRK DSR RX TX M█S  DL/K1ABC/P DUPE 2128/2298 AFC+3  logged K1ABC");
    EXPECT_EQ(rowText(r.grid(160, 26), 25),
              " 45.00 5N1.5   DTR   PTT   BRK   DSR   RX   TX  M█ S  CALL DL/K1ABC/P DUPE "
              "2128/2298 AFC+3 SQ open end 12s 14.085 MHz  logged K1ABC");
}

TEST(HostPanel, InALocaleWithoutUtf8TheBarsAndTheStripAreAsciiLookAlikes) {
    Running r;
    r.composer.useAsciiGlyphs();
    const CellGrid grid = r.grid(80, 27);
    EXPECT_EQ(rowText(grid, 25), "45Bd DTR PTT BRK DSR RX TX M#S  2128/2298 AFC+3 SQ 12s");
    const std::string strip = rowText(grid, 26);
    EXPECT_EQ(strip.substr(0, 11), " tune 1875 ");
    EXPECT_EQ(strip[11 + 32], '#') << strip;  // the strongest bin
    for (const char c : strip)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << strip;
}

}  // namespace

namespace {

TEST(HostPanel, TransmitHintsSayWhenF5HasNothingToSendOnAndThatF5Transmits) {
    testing_support::FakeHostTime time;
    pc::Machine machine;
    host::TransmitHints unbound(false, time), bound(true, time);
    machine.attachLine(&unbound);
    machine.attachLine(&bound);
    const pc::Key letter[] = {{'a', 0x1E}}, enter[] = {{0x0D, 0x1C}}, f5[] = {{0, 0x3F}};
    const auto typed = [&](std::span<const pc::Key> keys) {
        unbound.keysTyped(machine, keys);
        bound.keysTyped(machine, keys);
    };

    typed(letter);  // at the menu: the receive interrupt is off
    EXPECT_EQ(unbound.text(), "");
    machine.out(0x3F9, 0x01);  // receiving
    typed(enter);
    typed(f5);
    EXPECT_EQ(bound.text(), "") << "only printable keys";
    typed(letter);
    EXPECT_EQ(bound.text(), "receiving: F5 transmits what you type, F10 ends it");
    EXPECT_EQ(bound.brief(), "receiving: F5 to transmit");
    time.advance(host::TransmitHints::keyHintNs);
    EXPECT_EQ(bound.text(), "");

    typed(letter);
    machine.out(0x3FC, 0x02);  // F5: RTS on
    EXPECT_EQ(bound.text(), "") << "transmitting now";
    EXPECT_EQ(unbound.text(),
              "nothing to transmit on: F5 sends into no audio or device (--audio-out, --line)");
    EXPECT_EQ(unbound.brief(), "no transmitter: --audio-out or --line");
    machine.out(0x3FC, 0x00);
    EXPECT_EQ(unbound.text(), "");
}

}  // namespace
