// The receive ring between the interrupt handler and the terminal loop: arrival order while the
// foreground is busy, the full ring keeping its 32 entries, entries that outlast a mode, the
// drain of one shown character a pass, and the interrupt vector given back at shutdown.
//
// The foreground is held busy by an alert tone (about 58 ms). A burst packs characters into
// that time closer than any of the line rates could, which is the only way to fill the ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "control/program.h"
#include "line/scenario.h"
#include "line/scripted_tu.h"
#include "pc/machine.h"
#include "support/scenario_run.h"

namespace {

using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::trimmed;

std::string at(double seconds, std::string_view event) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f ", seconds);
    return text + std::string(event) + "\n";
}

std::string rx(double seconds, std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "rx %02X", byte);
    return at(seconds, text);
}

// Characters 1 ms into an alert tone, 0.5 ms apart.
std::string burstDuringTone(double toneKeyTime, std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += rx(toneKeyTime + 0.001 + 0.0005 * static_cast<double>(i),
                   static_cast<std::uint8_t>(bytes[i]));
    return text;
}

std::string row(const ScenarioRun& run, int r) {
    return trimmed(run.screen().at(r));
}

TEST(ReceiveRing, BurstWhileBusyComesOutInOrderAndAFullRingKeepsItsEntries) {
    // ASCII. Twenty characters are taken one by one first, so the burst's entries run past
    // slot 31 back to slot 0. A byte that finds 32 entries waiting is dropped; the 32 stay.
    const std::string earlier = "abcdefghijklmnopqrst";
    std::string burst;
    for (int i = 0; i < 65; ++i)
        burst += static_cast<char>(0x21 + i);  // "!" to "a"
    for (const int n : {10, 31, 32, 33, 40, 65}) {
        SCOPED_TRACE(n);
        std::string text = at(0.5, "key F3");
        for (std::size_t i = 0; i < earlier.size(); ++i)
            text += rx(1 + 0.1 * static_cast<double>(i), static_cast<std::uint8_t>(earlier[i]));
        text +=
            at(4, "key F1") + burstDuringTone(4, burst.substr(0, n)) + rx(4.5, '~') + at(5, "end");
        const ScenarioRun run = runScenario(text);
        EXPECT_EQ(row(run, 0), earlier + burst.substr(0, std::min(n, 32)) + "~");
        EXPECT_EQ(row(run, 1), "");
    }
}

TEST(ReceiveRing, OneCharacterShownEachPassWithTheKeyboardReadBetween) {
    // Murray. Five E codes wait behind the tone; two F2 presses are typed meanwhile. The first
    // drain shows one E, and each F2 is acted on before the next character is shown.
    const std::string text = at(0.5, "key F1") + at(1, "key F1") +
                             burstDuringTone(1, "\x01\x01\x01\x01\x01") + at(1.03, "key F2") +
                             at(1.03, "key F2") + at(2, "end");
    EXPECT_EQ(row(runScenario(text), 0), "E3EEE");
}

TEST(ReceiveRing, EntriesThatShowNothingAreUsedUpInOnePass) {
    // Ten LTRS codes wait behind the tone and F2 is typed meanwhile. One drain uses up all
    // ten, so F2 then sets the figures case and nothing undoes it.
    const std::string text = at(0.5, "key F1") + at(1, "key F1") +
                             burstDuringTone(1, std::string(10, '\x1f')) + at(1.03, "key F2") +
                             rx(1.5, 0x01) + at(2, "end");
    const ScenarioRun run = runScenario(text);
    EXPECT_EQ(row(run, 0), "3");
    EXPECT_EQ(run.cursor(), "cursor 0 1");
}

TEST(ReceiveRing, EntriesLeftAtF10AreDecodedUnderTheNextMode) {
    // Murray: 41h (E) is shown by the tone's pass, F10 is read in the next; 4Ah and 4Bh stay
    // in the ring and come out as J and K once ASCII mode starts.
    const std::string text = at(0.5, "key F1") + at(1, "key F1") + burstDuringTone(1, "AJK") +
                             at(1.03, "key F10") + at(1.5, "key F3") + at(2, "end");
    const ScenarioRun run = runScenario(text);
    EXPECT_EQ(row(run, 0), "JK");
    EXPECT_EQ(run.cursor(), "cursor 0 2");
}

TEST(ReceiveRing, EntriesLeftAtF5AreShownAfterTransmitModeEnds) {
    const std::string text = at(0.5, "key F3") + at(1, "key F1") + burstDuringTone(1, "ABC") +
                             at(1.03, "key F5") + at(1.5, "key F10") + at(2, "end");
    const ScenarioRun run = runScenario(text);
    EXPECT_EQ(row(run, 0), "A");
    EXPECT_EQ(row(run, 2), "Transmitting...");
    EXPECT_EQ(row(run, 6), "Receiving...");
    EXPECT_EQ(row(run, 8), "BC");
    EXPECT_EQ(run.cursor(), "cursor 8 2");
}

// A handler of IRQ4 that was in place before the program: it counts what reaches it.
struct EarlierHandler {
    pc::Machine* machine = nullptr;
    int calls = 0;
    static void run(void* context) {
        auto& self = *static_cast<EarlierHandler*>(context);
        ++self.calls;
        self.machine->out(0x20, 0x20);
    }
};

// Records what vector 0Ch holds whenever the program writes the PIC's mask register.
struct MaskWatch : pc::MachineObserver {
    const pc::Machine* machine = nullptr;
    std::vector<std::pair<std::uint8_t, pc::FarPointer>> writes;
    void portWritten(pc::Ticks, std::uint16_t port, std::uint8_t value) override {
        if (port == 0x21) writes.push_back({value, vectorNow(*machine)});
    }
    static pc::FarPointer vectorNow(const pc::Machine& m) {
        return {m.peekWord(0, 0x0C * 4 + 2), m.peekWord(0, 0x0C * 4)};
    }
};

TEST(ReceiveHandler, VectorIsGivenBackAfterIrq4IsMasked) {
    pc::Machine machine;
    EarlierHandler earlier{&machine};
    const pc::FarPointer earlierVector = machine.loadRoutine(&EarlierHandler::run, &earlier);
    machine.dos().setVector(0x0C, earlierVector);
    MaskWatch watch;
    watch.machine = &machine;
    machine.addObserver(&watch);
    // A Murray mode, one character (E), F10 to the menu and F10 to end the program.
    line::ScriptedTerminalUnit unit(
        line::parseScenario("0.5 key F1\n1 rx 01\n1.5 key F10\n2 key F10\n", "vector.scn"),
        [](pc::Machine&) {});
    machine.addEventSource(&unit);

    EXPECT_EQ(machine.run([](pc::Machine& m) { control::runProgramWith(m, {}); }),
              pc::Machine::RunEnd::programEnded);
    EXPECT_EQ(machine.dos().getVector(0x0C), earlierVector);
    EXPECT_EQ(earlier.calls, 0);            // the character went to the program's own handler
    EXPECT_EQ(machine.pic().mask(), 0xB8);  // as the BIOS left it
    // Unmasked at start-up with the program's handler in place; masked at shutdown while it
    // still is; the earlier vector comes back only after that.
    ASSERT_EQ(watch.writes.size(), 2u);
    EXPECT_EQ(watch.writes[0].first & 0x10, 0);
    EXPECT_EQ(watch.writes[1].first & 0x10, 0x10);
    EXPECT_EQ(watch.writes[1].first | 0x10, watch.writes[0].first | 0x10);
    for (const auto& write : watch.writes)
        EXPECT_NE(write.second, earlierVector);
    EXPECT_EQ(watch.writes[0].second, watch.writes[1].second);
}

}  // namespace
