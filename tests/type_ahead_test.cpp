// The typist's keys on the air, end to end: F10 gets the transmitter off within a second
// whatever was typed ahead of it, and says what it dropped; a paste beyond the type-ahead's
// bound is cut and said; typing that fits the PC's own buffer goes out as it always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/event_log.h"
#include "pc/clock.h"
#include "pc/type_ahead.h"
#include "support/scenario_run.h"

namespace {

using testing_support::runScenario;
using testing_support::ScenarioRun;
using testing_support::timeOf;

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// The number at the end of the one log event of that name ("keys dropped 2010"), 0 if none.
std::size_t countIn(const ScenarioRun& run, const std::string& name) {
    const auto events = run.eventsNamed({"keys"});
    std::size_t count = 0;
    int seen = 0;
    for (const auto& event : events) {
        const auto at = event.find(" keys " + name + " ");
        if (at == std::string::npos) continue;
        count = std::stoul(event.substr(at + 7 + name.size()));
        ++seen;
    }
    EXPECT_LE(seen, 1) << run.log;
    return count;
}

TEST(TypeAheadOnTheAir, F10DropsRtsWithinASecondWhateverWasTypedAhead) {
    struct Case {
        const char* what;
        const char* mode;
        std::string text;
        double f10;
    };
    // At 45 baud a key can take two characters (a case shift, or CR with its LF); F10 at
    // several points of a character.
    std::vector<Case> cases = {
        {"10 KB pasted", "F1", repeated("RY", 5000), 1.2},
        {"only what fits the buffer", "F1", repeated("RY", 7) + "R", 1.2},
    };
    for (const std::string text : {"A1", "\\r", "A1\\r"}) {
        for (const double f10 : {1.2, 1.254, 1.261, 1.3, 1.422, 1.44})
            cases.push_back({"two characters a key", "F1", repeated(text, 40), f10});
    }
    cases.push_back({"74 baud", "F2", repeated("A1", 40), 1.2});
    cases.push_back({"110 baud", "F3", repeated("A1", 40), 1.2});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", " << c.text.substr(0, 6) << "..., F10 at " << c.f10);
        const std::string f10 =
            line::formatTime(static_cast<pc::Ticks>(c.f10 * 1e6) * pc::ticksPerMicrosecond);
        const ScenarioRun run =
            runScenario(std::string("0.5 key ") + c.mode + "\n1 key F5\n1.1 type " + c.text + "\n" +
                        f10 + " key F10\n");
        const auto rts = run.eventsNamed({"rts"});
        ASSERT_EQ(rts.size(), 2u) << run.log;
        EXPECT_TRUE(rts[1].ends_with(" rts off"));
        EXPECT_LT(timeOf(rts[1]) - c.f10, 1.0);

        // Whatever F10 dropped is said when its grace ends, in a line of its own.
        const auto dropped = run.eventsNamed({"keys"});
        for (const auto& event : dropped) {
            if (event.find(" keys dropped ") == std::string::npos) continue;
            EXPECT_NEAR(timeOf(event), c.f10 + 0.25, 1e-6) << event;
        }
    }
}

TEST(TypeAheadOnTheAir, EveryKeyOfAPasteIsSentRefusedOrDroppedAndSaidSo) {
    // Letters only: each key sent is one character on the line.
    const std::size_t pasted = 10'000;
    const ScenarioRun run = runScenario("0.5 key F1\n1 key F5\n1.1 type " +
                                        repeated("RY", pasted / 2) + "\n1.2 key F10\n");
    const std::size_t refused = countIn(run, "refused");
    const std::size_t dropped = countIn(run, "dropped");
    const std::size_t sent = run.eventsNamed({"tx"}).size();
    EXPECT_EQ(refused, pasted - 15 - pc::TypeAhead::limit);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(refused + dropped + sent, pasted);
    EXPECT_EQ(run.eventsNamed({"keys"}),
              (std::vector<std::string>{"1.100000 keys refused " + std::to_string(refused),
                                        "1.450000 keys dropped " + std::to_string(dropped)}));
}

TEST(TypeAheadOnTheAir, APasteBeyondTheBoundIsCutAndWhatWasKeptIsSentInOrder) {
    // A first burst that fills the BIOS buffer and the type-ahead exactly, then one more: that
    // one is refused whole. ASCII at 110 baud, to keep the run short.
    const std::size_t fits = 15 + pc::TypeAhead::limit;
    std::string kept;
    for (std::size_t i = 0; i < fits; ++i)
        kept += static_cast<char>('A' + i % 26);
    const ScenarioRun run = runScenario("0.5 key F3\n1 key F5\n1.1 type " + kept + "\n1.1 type " +
                                        repeated("Z", 85) + "\n300 key F10\n");
    EXPECT_EQ(run.eventsNamed({"keys"}), std::vector<std::string>{"1.100000 keys refused 85"});
    std::string sent;
    for (const auto& event : run.eventsNamed({"tx"}))
        sent += static_cast<char>(std::stoi(event.substr(event.size() - 2), nullptr, 16));
    EXPECT_EQ(sent, kept);
}

TEST(TypeAheadOnTheAir, TypingThatFitsThePcsBufferIsSentWholeAndF10ComesAfterIt) {
    // Fifteen keys at once, the most the PC's buffer holds, F10 once they are out; and a short
    // burst with F10 right behind it, which the program reads within F10's grace.
    const ScenarioRun full =
        runScenario("0.5 key F1\n1 key F5\n1.1 type " + repeated("RY", 7) + "R\n4.5 key F10\n");
    EXPECT_EQ(full.eventsNamed({"tx"}).size(), 15u);
    EXPECT_TRUE(full.eventsNamed({"keys"}).empty()) << full.log;

    const ScenarioRun burst = runScenario("0.5 key F1\n1 key F5\n1.1 type ABC\n1.1 key F10\n");
    EXPECT_EQ(testing_support::sentBytes(burst), "03 19 0E");
    EXPECT_TRUE(burst.eventsNamed({"keys"}).empty()) << burst.log;
}

}  // namespace
