// The host clock on an injected clock: machine time keeps pace with the host's, idles to the
// next event or the user's input, converts exactly for years, and drops the host's lost time
// instead of running fast to make it up.
#include "host/host_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host_fake_time.h"
#include "pc/machine.h"

namespace {

using host::HostClock;
using testing_support::FakeHostTime;
using testing_support::nsPerMs;
using testing_support::nsPerSecond;
using testing_support::ticksPerMs;

struct ClockFixture {
    explicit ClockFixture(std::int64_t startNs = 0) : time(startNs) {}
    FakeHostTime time;
    std::vector<std::int64_t> redraws;  // the host's time of each, since the start
    HostClock clock{time, [this] { redraws.push_back(time.elapsedNs()); }};
};

TEST(HostClock, AMachineAheadOfTheHostWaitsForIt) {
    struct Case {
        const char* what;
        pc::Ticks machine;       // keepUp at this machine time, the host at 0
        std::int64_t hostAfter;  // the host's time when it returns
    };
    const Case cases[] = {
        {"50 ms ahead: waits them", 50 * ticksPerMs, 50 * nsPerMs},
        {"a second ahead", 1000 * ticksPerMs, nsPerSecond},
        {"a tick past the allowed lead: waits it all", ticksPerMs + 1, nsPerMs + 1},
        {"a millisecond ahead is allowed", ticksPerMs, 0},
        {"level", 0, 0},
    };
    for (const Case& c : cases) {
        ClockFixture f;
        f.clock.keepUp(c.machine);
        EXPECT_EQ(f.time.elapsedNs(), c.hostAfter) << c.what;
        EXPECT_EQ(f.clock.droppedTicks(), 0) << c.what;
    }
}

TEST(HostClock, WhileTheMachineRunsTheScreenIsRedrawnEvery10Ms) {
    ClockFixture f;
    for (pc::Ticks now = 0; now <= 1000 * ticksPerMs; now += ticksPerMs / 4)
        f.clock.keepUp(now);
    ASSERT_GE(f.redraws.size(), 99u);
    for (std::size_t i = 1; i < f.redraws.size(); ++i)
        EXPECT_LE(f.redraws[i] - f.redraws[i - 1], 11 * nsPerMs) << i;
}

TEST(HostClock, IdlesToTheNextEventRedrawingOftenAtFirstThenSeldom) {
    ClockFixture f;
    EXPECT_EQ(f.clock.idleUntil(0, 1000 * ticksPerMs), 1000 * ticksPerMs);
    EXPECT_EQ(f.time.elapsedNs(), 1000 * nsPerMs);
    ASSERT_GE(f.redraws.size(), 16u);
    ASSERT_LE(f.redraws.size(), 20u);
    for (std::size_t i = 1; i < f.redraws.size(); ++i) {
        const std::int64_t gap = f.redraws[i] - f.redraws[i - 1];
        EXPECT_LE(gap, (f.redraws[i - 1] < 250 * nsPerMs ? 20 : 200) * nsPerMs) << i;
    }

    // The machine a little ahead of the host: the host's time decides.
    EXPECT_EQ(f.clock.idleUntil(1010 * ticksPerMs, 1040 * ticksPerMs), 1040 * ticksPerMs);
    EXPECT_EQ(f.time.elapsedNs(), 1040 * nsPerMs);
}

TEST(HostClock, InputWakesAnIdleWaitAtTheHostsTime) {
    struct Case {
        const char* what;
        pc::Ticks next;
        pc::Ticks woken;
    };
    const Case cases[] = {
        {"no timer at all", pc::never, 300 * ticksPerMs},
        {"a timer later", 500 * ticksPerMs, 300 * ticksPerMs},
        {"a timer before the input", 200 * ticksPerMs, 200 * ticksPerMs},
    };
    for (const Case& c : cases) {
        ClockFixture f;
        f.time.inputAt(300 * nsPerMs);
        EXPECT_EQ(f.clock.idleUntil(0, c.next), c.woken) << c.what;
        if (c.next > 300 * ticksPerMs) {
            EXPECT_LE(f.time.nextEventTime(), c.woken) << c.what << ": the input's event is due";
        } else {
            EXPECT_EQ(f.time.nextEventTime(), pc::never) << c.what << ": the input is not there";
        }
    }
}

TEST(HostClock, FollowsTheHostExactlyAfterDaysAndYearsOnAHostUpForDecades) {
    const std::int64_t twentyYears = 20 * 365 * 86400 * nsPerSecond;
    const std::int64_t seconds[] = {
        228'600,     // 63.5 hours: where nanoseconds times 40320 passed 2^63
        230'400,     // 64 hours
        224'640,     // 2.6 days
        31'536'000,  // a year
    };
    for (const std::int64_t s : seconds) {
        ClockFixture f(twentyYears);
        f.time.advance(s * nsPerSecond + 25);  // and 25 ns: 1008 ticks
        const pc::Ticks exact = s * pc::ticksPerSecond + 1008;
        EXPECT_EQ(f.clock.hostNow(), exact) << s << " s";
        // The machine idled to an event just then: it is due, nothing was lost...
        EXPECT_EQ(f.clock.idleUntil(0, exact), exact) << s << " s";
        EXPECT_EQ(f.time.elapsedNs(), s * nsPerSecond + 25) << s << " s";
        // ...and a tick later it is not. 10 ms ahead of the host is waited for, exactly.
        EXPECT_EQ(f.clock.idleUntil(exact, exact + 1), exact + 1) << s << " s";
        EXPECT_EQ(f.time.elapsedNs(), s * nsPerSecond + 26) << s << " s";
        f.clock.keepUp(exact + 1 + 10 * ticksPerMs);
        EXPECT_EQ(f.time.elapsedNs(), s * nsPerSecond + 26 + 10 * nsPerMs) << s << " s";
        EXPECT_EQ(f.clock.droppedTicks(), 0) << s << " s";
    }
}

// A busy-wait of the program is a step of machine time that keepUp times in one go (Machine::
// spin ends in a single keepUp). How long the host takes for one after the host fell behind:
TEST(HostClock, AfterTheHostFellBehindTheNextBusyWaitStillTakesItsTime) {
    constexpr pc::Ticks unit = 57 * ticksPerMs;  // a Morse unit
    struct Case {
        const char* what;
        std::int64_t behindNs;  // how far the host fell behind before the busy-wait
        bool inAWait;           // stopped while the clock waited, else while the machine ran
        std::int64_t busyWaitNs;
        pc::Ticks dropped;
    };
    const Case cases[] = {
        {"a one-second stop while waiting is dropped", nsPerSecond, true, 57 * nsPerMs,
         1000 * ticksPerMs},
        {"a one-second stall while running is dropped", nsPerSecond, false, 57 * nsPerMs,
         1000 * ticksPerMs},
        {"25 ms behind is past the bound: dropped", 25 * nsPerMs, false, 57 * nsPerMs,
         25 * ticksPerMs},
        {"15 ms behind is a hiccup: made up", 15 * nsPerMs, false, 42 * nsPerMs, 0},
    };
    for (const Case& c : cases) {
        ClockFixture f;
        f.clock.keepUp(unit);  // a first busy-wait, timed as usual
        ASSERT_EQ(f.time.elapsedNs(), 57 * nsPerMs);
        if (c.inAWait) {
            f.time.stallAt(58 * nsPerMs, c.behindNs);
            f.clock.keepUp(2 * unit);
        } else {
            f.time.advance(c.behindNs);
        }
        const std::int64_t before = f.time.elapsedNs();
        f.clock.keepUp((c.inAWait ? 3 : 2) * unit);
        EXPECT_EQ(f.time.elapsedNs() - before, c.busyWaitNs) << c.what;
        EXPECT_EQ(f.clock.droppedTicks(), c.dropped) << c.what;
    }
}

TEST(HostClock, AnEventWokenLateRunsAtItsTimeAndTheLatenessIsDropped) {
    ClockFixture f;
    f.time.stallAt(100 * nsPerMs, nsPerSecond);  // stopped in the middle of the idle wait
    EXPECT_EQ(f.clock.idleUntil(0, 200 * ticksPerMs), 200 * ticksPerMs);
    EXPECT_EQ(f.time.elapsedNs(), 1100 * nsPerMs);
    EXPECT_EQ(f.clock.hostNow(), 200 * ticksPerMs);
    // A busy-wait right after the event takes its time.
    f.clock.keepUp(257 * ticksPerMs);
    EXPECT_EQ(f.time.elapsedNs(), 1157 * nsPerMs);
}

// What goes on the line: the identification's break keyed by busy-waits, with the process
// stopped for a second in the middle of the first element.
TEST(HostClock, AStopDuringTheMorseIdentificationLengthensOneElementAndNoOther) {
    class BreakTimes : public pc::SerialLine {
      public:
        explicit BreakTimes(const FakeHostTime& time) : time_(time) {}
        void breakChanged(pc::Ticks, bool) override { changes.push_back(time_.elapsedNs()); }
        std::vector<std::int64_t> changes;

      private:
        const FakeHostTime& time_;
    };
    FakeHostTime time;
    HostClock clock(time, [] {});
    BreakTimes line(time);
    pc::Machine machine;
    machine.attachLine(&line);
    machine.setTimeSource(&clock);
    time.stallAt(30 * nsPerMs, nsPerSecond);
    machine.run([](pc::Machine& m) {
        for (int element = 0; element < 6; ++element) {
            m.out(0x3FB, 0x40);  // break on
            m.spin(16000);       // one unit, 57 ms
            m.out(0x3FB, 0x00);
            m.spin(16000);
        }
    });
    ASSERT_EQ(line.changes.size(), 12u);
    for (std::size_t i = 1; i < line.changes.size(); ++i) {
        const std::int64_t expected = (i == 1 ? nsPerSecond : 0) + 57 * nsPerMs;
        EXPECT_NEAR(line.changes[i] - line.changes[i - 1], expected, nsPerMs) << i;
    }
}

}  // namespace
