// The screen view as the interactive run drives it: grids composed at the terminal's size on
// every update, drawn whole after a resize, and redrawn by the host clock while the machine
// idles, so that the panel's lights go out on time.
#include "host/screen_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_clock.h"
#include "host/panel_notice.h"
#include "host/typed_keys_notice.h"
#include "host_fake_time.h"
#include "pc/machine.h"
#include "support/grid_text.h"

namespace {

using testing_support::rowText;

using testing_support::reverseRuns;

using host::CellGrid;
using host::TerminalSize;
using testing_support::FakeHostTime;
using testing_support::nsPerMs;
using testing_support::nsPerSecond;

// The grids shown, and whether each was to be drawn whole.
class RecordedOutput : public host::GridOutput {
  public:
    void show(const CellGrid& grid) override {
        grids.push_back(grid);
        whole.push_back(invalid_);
        invalid_ = false;
    }
    void invalidate() override { invalid_ = true; }
    std::vector<CellGrid> grids;
    std::vector<bool> whole;

  private:
    bool invalid_ = true;
};

struct ViewFixture {
    ViewFixture() { machine.attachLine(&panel); }
    FakeHostTime time;
    pc::Machine machine;
    host::LinePanel panel{time};
    RecordedOutput output;
    TerminalSize size{80, 26};
    host::ScreenView view{machine, panel, output, [this] { return size; }};

    void resize(int columns, int rows) {
        size = {columns, rows};
        view.resized();
        view.update();
    }
};

TEST(HostScreenView, EachSizeGetsItsOwnGridAndAResizeIsDrawnWhole) {
    ViewFixture f;
    f.machine.video().teletype('M');
    f.view.update();
    f.view.update();
    const std::string notice = "rtty needs a terminal of at least 80x25 (this one is ";
    struct Step {
        int columns, rows;
        std::string middleRow;
    };
    // Too small to too small again, the second size said in its own notice; then back.
    const Step steps[] = {{60, 26, notice + "60x26)"},
                          {79, 40, notice + "79x40)"},
                          {70, 20, notice + "70x20)"},
                          {80, 26, ""}};
    for (const Step& step : steps) {
        f.resize(step.columns, step.rows);
        const CellGrid& shown = f.output.grids.back();
        EXPECT_TRUE(f.output.whole.back()) << step.columns << "x" << step.rows;
        ASSERT_EQ(shown.columns(), step.columns);
        ASSERT_EQ(shown.rows(), step.rows);
        EXPECT_EQ(rowText(shown, step.rows / 2), step.middleRow);
        EXPECT_EQ(f.view.lastGrid(), shown);
    }
    EXPECT_EQ(rowText(f.output.grids.back(), 0), "M");
    EXPECT_EQ(rowText(f.output.grids.back(), 25), " -   DTR   PTT   BRK   DSR   RX   TX");
    EXPECT_EQ(f.output.whole, (std::vector<bool>{true, false, true, true, true, true}));
}

// A character sent, then the program waits for a key: machine time stands still at the end of
// the character while the host clock idles. The TX light must go out 200 ms after the start.
TEST(HostScreenView, TheTxLightGoesOutWhileTheMachineIdles) {
    ViewFixture f;
    host::HostClock clock(f.time, [&] { f.view.update(); });
    std::vector<std::int64_t> shownAt;
    f.view.addLayer(
        [&](CellGrid&, const host::GridLayout&) { shownAt.push_back(f.time.elapsedNs()); });
    f.machine.setTimeSource(&clock);
    f.machine.addEventSource(&f.time);
    f.time.inputAt(nsPerSecond);  // a key, which stops the machine
    std::int64_t sentAt = -1;
    std::size_t framesBefore = 0;
    f.machine.run([&](pc::Machine& m) {
        m.out(0x3FB, 0x80);  // 45 baud, 5N1.5
        m.out(0x3F8, 0x00);
        m.out(0x3F9, 0x0A);
        m.out(0x3FB, 0x04);
        sentAt = f.time.elapsedNs();
        framesBefore = f.output.grids.size();
        m.out(0x3F8, 0x1F);  // takes 165 ms on the line
        m.dos().readNoEcho();
    });
    ASSERT_GE(f.time.elapsedNs(), nsPerSecond);
    ASSERT_EQ(shownAt.size(), f.output.grids.size());
    std::optional<std::int64_t> outAt;
    ASSERT_GT(f.output.grids.size(), framesBefore);
    for (std::size_t i = framesBefore; i < f.output.grids.size(); ++i) {
        const auto lights = reverseRuns(f.output.grids[i], 25);
        const bool lit = lights.size() == 2 && lights[1] == " TX ";
        const std::int64_t since = shownAt[i] - sentAt;
        if (since < 200 * nsPerMs) {
            EXPECT_TRUE(lit) << since << " ns after";
        } else {
            EXPECT_FALSE(lit) << since << " ns after";
            if (!outAt) outAt = since;
        }
    }
    ASSERT_TRUE(outAt.has_value()) << "no grid drawn after 200 ms";
    EXPECT_LE(*outAt, 220 * nsPerMs) << "the light went out late";
}

// Keys that never reached the program are said beside the panel for ten seconds; what is told
// meanwhile adds to the notice.
TEST(HostScreenView, TypedKeysRefusedOrDroppedAreSaidBesideThePanelForTenSeconds) {
    ViewFixture f;
    host::TypedKeysNotice notice{f.time};
    f.machine.addObserver(&notice);
    f.view.addLayer([&](CellGrid&, host::GridLayout& layout) {
        host::addPanelNotices(layout, {notice.text()});
    });
    const auto panelNotice = [&] {
        f.view.update();
        const std::string row = rowText(f.output.grids.back(), 25);
        const std::string lights = " -   DTR   PTT   BRK   DSR   RX   TX";
        EXPECT_TRUE(row.starts_with(lights)) << row;
        return row.substr(std::min(row.size(), lights.size() + 2));
    };
    const std::vector<pc::Key> paste(15 + pc::TypeAhead::limit + 85, pc::Key{'R', 0x13});
    const std::vector<pc::Key> more(10, pc::Key{'Y', 0x15});

    EXPECT_EQ(panelNotice(), "");
    f.machine.type(paste);
    EXPECT_EQ(panelNotice(), " paste cut: 85 keys refused");
    EXPECT_EQ(reverseRuns(f.output.grids.back(), 25).back(), " paste cut: 85 keys refused ");
    f.time.advance(9 * nsPerSecond);
    f.machine.type(more);
    EXPECT_EQ(panelNotice(), " paste cut: 95 keys refused");
    const pc::Key f10[] = {pc::TypeAhead::stopKey};
    f.machine.type(f10);
    f.machine.typeAhead().runEvent(f.machine);  // its grace over, unread
    EXPECT_EQ(panelNotice(), " 95 keys refused, " + std::to_string(paste.size() - 85) + " dropped");
    f.time.advance(10 * nsPerSecond);
    EXPECT_EQ(panelNotice(), "");

    f.machine.keyboard().flush();
    f.machine.type(f10);
    f.machine.type(more);
    f.machine.typeAhead().runEvent(f.machine);
    EXPECT_EQ(panelNotice(), "") << "nothing was ahead of F10";
}

}  // namespace
