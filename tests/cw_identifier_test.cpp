// Morse keying of a text through the UART's break, on a bare machine: the key-down and key-up
// times in units, read from the break changes the line sees.
#include "cwid/cw_identifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "comport/adapter.h"
#include "comport/port_control.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/uart_registers.h"

namespace {

constexpr pc::Ticks unitTicks = 16000 * pc::cyclesPerSpinIteration * pc::ticksPerCpuCycle;

struct BreakChange {
    pc::Ticks time;
    bool on;
};

class BreakRecorder : public pc::SerialLine {
  public:
    void breakChanged(pc::Ticks time, bool on) override { changes.push_back({time, on}); }
    void settingsChanged(pc::Ticks, const pc::LineSettings& settings) override {
        frames.push_back(settings);
    }
    std::vector<BreakChange> changes;
    std::vector<pc::LineSettings> frames;
};

// An interval in whole units; -1 when it is more than 1/100 unit off one.
int unitsOf(pc::Ticks ticks) {
    const auto units = std::llround(static_cast<double>(ticks) / unitTicks);
    return std::llabs(ticks - units * unitTicks) <= unitTicks / 100 ? static_cast<int>(units) : -1;
}

// Keys `text` on a machine with COM1 and gives the break changes and the times of the call.
struct Keying {
    std::vector<BreakChange> changes;
    pc::Ticks started = 0;
    pc::Ticks returned = 0;
    std::uint8_t lineControlAfter = 0;
    std::vector<pc::LineSettings> frames;  // each frame the line was told of
};

Keying keyText(std::string_view text, const std::function<void(comport::Adapter&)>& before = {}) {
    pc::Machine machine;
    comport::Adapter adapter(machine);
    adapter.portBase = pc::Machine::com1Base;
    BreakRecorder recorder;
    machine.attachLine(&recorder);
    Keying keying;
    const auto end = machine.run([&](pc::Machine& pc) {
        if (before) before(adapter);
        keying.started = pc.now();
        cwid::sendMorseText(adapter, text);
        keying.returned = pc.now();
    });
    EXPECT_EQ(end, pc::Machine::RunEnd::programEnded);
    keying.changes = recorder.changes;
    keying.frames = recorder.frames;
    keying.lineControlAfter = machine.uart()->lineControl();
    return keying;
}

// The intervals from the call to the first change, between the changes, and from the last one
// to the return, in units; the changes must alternate on, off, on...
std::vector<int> intervalsOf(const Keying& keying) {
    std::vector<int> units;
    pc::Ticks last = keying.started;
    bool down = false;
    for (const BreakChange& change : keying.changes) {
        down = !down;
        EXPECT_EQ(change.on, down) << "change " << units.size();
        units.push_back(unitsOf(change.time - last));
        last = change.time;
    }
    units.push_back(unitsOf(keying.returned - last));
    return units;
}

TEST(SendMorseText, KeysEachTextWithItsLeadInElementsAndGaps) {
    struct Case {
        std::string_view text;
        std::vector<int> units;  // lead-in, then down and up alternating, the last up included
    };
    const Case cases[] = {
        // The hyphen: dash, dot, dot, dot, dash.
        {"-$", {10, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3}},
        {"ET$", {10, 1, 3, 3, 3}},
        // A small letter has no record: a 3-unit gap like a space.
        {"EaE$", {10, 1, 6, 1, 3}},
        // A word gap is 6 units; two spaces make 9.
        {"E E$", {10, 1, 6, 1, 3}},
        {"E  E$", {10, 1, 9, 1, 3}},
        // Only the lead-in, for a text that is only "$" or starts with spaces.
        {"$", {10}},
        {"  $", {16}},
        // The text ends at the first "$".
        {"E$E", {10, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Keying keying = keyText(c.text);
        EXPECT_EQ(intervalsOf(keying), c.units);
        EXPECT_EQ(keying.lineControlAfter & pc::lcr::breakControl, 0)
            << "the break is off at the end";
    }
}

TEST(SendMorseText, EndsABreakAlreadyOnBeforeTheLeadIn) {
    const Keying keying =
        keyText("E$", [](comport::Adapter& adapter) { comport::setBreak(adapter); });
    ASSERT_EQ(keying.changes.size(), 4u);
    // The break from before, then its end as the identification starts, then the lead-in with
    // the key up.
    EXPECT_TRUE(keying.changes[0].on);
    EXPECT_FALSE(keying.changes[1].on);
    EXPECT_LT(keying.changes[1].time - keying.started, unitTicks / 100);
    EXPECT_TRUE(keying.changes[2].on);
    EXPECT_EQ(unitsOf(keying.changes[2].time - keying.changes[1].time), 10);
    EXPECT_FALSE(keying.changes[3].on);
}

TEST(SendMorseText, SwitchesOnlyTheBreakBitOfTheLineControl) {
    // The ASCII mode's line control, 3Eh: word length, stop bits and parity stay as they are
    // through the keying, so the line is told of no frame after that one.
    const Keying keying = keyText("A$", [](comport::Adapter& adapter) {
        adapter.pc.out(static_cast<std::uint16_t>(adapter.portBase + comport::uart::lineControl),
                       0x3E);
    });
    EXPECT_EQ(keying.changes.size(), 4u);
    EXPECT_EQ(keying.lineControlAfter, 0x3E);
    ASSERT_FALSE(keying.frames.empty());
    for (const auto& frame : keying.frames)
        EXPECT_EQ(frame.wordLength, 7);
}

}  // namespace
