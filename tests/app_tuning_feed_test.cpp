// The tuning feed's looks at a receiver decoding a transmission on a running machine: the squelch
// (the receiver's signal gate) shut until the first character, open over the signal and its
// second of mark after the last character, and shut once the carrier has gone; the levels at the
// tones with the signal and without it, the time left of the recording, and a look held for a tenth
// of a second unless the strip's size changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "afsk_signal.h"
#include "app/tuning_feed.h"
#include "control/program.h"
#include "host_fake_time.h"
#include "pc/machine.h"
#include "station_text.h"
#include "tu/afsk_terminal_unit.h"
#include "tu/input_monitor.h"

namespace {

using pc::Ticks;
using pc::ticksPerSecond;

constexpr Ticks lookEvery = ticksPerSecond / 20;  // twice the feed's refresh
constexpr int bins = 64;

struct Look {
    double seconds;
    std::uint64_t delivered;
    host::TuningSnapshot shown;
};

// Looks at the feed every 50 ms of machine time, the host's clock kept with the machine's.
class Looker : public pc::EventSource {
  public:
    Looker(app::TuningFeed& feed, const tu::AfskTerminalUnit& unit,
           testing_support::FakeHostTime& time)
        : feed_(feed), unit_(unit), time_(time) {}
    std::vector<Look> looks;
    std::size_t narrowAt = 0;  // the look (its index) asked with half the bins; 0: none

    Ticks nextEventTime() const override { return next_; }
    Ticks nextWakingEventTime() const override { return pc::never; }
    void runEvent(pc::Machine& machine) override {
        const std::int64_t ns = machine.now() / pc::ticksPerMicrosecond * 1000;
        time_.advance(ns - time_.elapsedNs());
        const int asked = !looks.empty() && looks.size() == narrowAt ? bins / 2 : bins;
        looks.push_back({static_cast<double>(machine.now()) / ticksPerSecond,
                         unit_.charactersDelivered(), feed_.snapshot(asked)});
        next_ += lookEvery;
    }

  private:
    app::TuningFeed& feed_;
    const tu::AfskTerminalUnit& unit_;
    testing_support::FakeHostTime& time_;
    Ticks next_ = 0;
};

TEST(TuningFeed, ItsLooksFollowTheReceiverAsItDecodes) {
    // A second of silence, 19 characters at 45 baud (about 3.1 s), four seconds of silence.
    std::vector<float> audio(8000);
    for (const float sample :
         channel::afskSignal(channel::murrayCodesOf("RYRYRY CQ DE K1ABC\n"), {}))
        audio.push_back(0.3f * sample);
    audio.resize(audio.size() + 4 * 8000);
    const double recordingSeconds = static_cast<double>(audio.size()) / 8000;

    auto owned = std::make_unique<tu::InputMonitor>(std::make_unique<tu::SampleBuffer>(audio));
    tu::InputMonitor& monitor = *owned;
    tu::AfskTerminalUnit unit(tu::Settings{}, std::move(owned), nullptr);
    pc::Machine machine;
    testing_support::FakeHostTime time;
    app::TuningFeed feed(unit, monitor, machine, time);
    Looker looker(feed, unit, time);
    looker.narrowAt = 41;
    unit.attach(machine);
    unit.stopAfterRecording(0);
    machine.addEventSource(&looker);
    machine.keyboard().press({0, 0x3B});  // F1: Murray code at 45 baud
    machine.run([](pc::Machine& m) { control::runProgramWith(m, {}); });

    const std::vector<Look>& looks = looker.looks;
    ASSERT_GT(looks.size(), 150u);
    // A look is taken afresh every tenth of a second, and when it asks for another strip.
    const auto taken = [&](std::size_t i) {
        return i % 2 == 0 || i == looker.narrowAt || i == looker.narrowAt + 1;
    };
    const std::uint64_t all = looks.back().delivered;
    ASSERT_GE(all, 15u);
    double firstSeen = -1, lastSeen = -1;  // the first looks to see a character, and the last
    for (std::size_t i = 0; i < looks.size(); ++i) {
        if (!taken(i)) continue;
        if (firstSeen < 0 && looks[i].delivered > 0) firstSeen = looks[i].seconds;
        if (lastSeen < 0 && looks[i].delivered == all) lastSeen = looks[i].seconds;
    }
    ASSERT_GT(firstSeen, 1.0);
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const Look& look = looks[i];
        SCOPED_TRACE(look.seconds);
        if (taken(i) && look.seconds < firstSeen) {
            EXPECT_FALSE(look.shown.squelchOpen) << "before the first character";
        } else if (taken(i) && look.seconds <= lastSeen + 1.4) {
            EXPECT_TRUE(look.shown.squelchOpen) << "while characters come, and the mark after";
        } else if (look.seconds >= lastSeen + 1.6) {
            EXPECT_FALSE(look.shown.squelchOpen) << "the carrier gone";
        }
        // The tones as the AFC follows them, the offset from where they were set.
        EXPECT_NEAR(look.shown.markHz, 2125, 5);
        EXPECT_NEAR(look.shown.spaceHz - look.shown.markHz, 170, 5);
        ASSERT_TRUE(look.shown.afcHz.has_value());
        EXPECT_NEAR(*look.shown.afcHz, (look.shown.markHz + look.shown.spaceHz) / 2 - 2210, 1e-9);
        EXPECT_EQ(look.shown.stripLowHz, 2210 - 85 - 250);
        EXPECT_EQ(look.shown.stripHighHz, 2210 + 85 + 250);
    }
    // Every other look falls inside the tenth of a second of the one before: it is held, the
    // time left of the recording with it, unless it asks for another strip.
    for (std::size_t i = 1; i + 1 < looks.size(); ++i) {
        SCOPED_TRACE(i);
        const host::TuningSnapshot& shown = looks[i].shown;
        const double left = recordingSeconds - looks[i].seconds;
        const bool held = !taken(i);
        ASSERT_TRUE(shown.recordingLeft.has_value());
        EXPECT_NEAR(*shown.recordingLeft, held ? left + 0.05 : left, 1e-3);
        EXPECT_EQ(shown.strip.size(),
                  static_cast<std::size_t>(i == looker.narrowAt ? bins / 2 : bins));
    }
    // The level at the tones: the signal's, well above the silence before it.
    const auto seen =
        std::ranges::find_if(looks, [&](const Look& l) { return l.seconds == firstSeen; });
    const double during = std::max(seen->shown.markDb, seen->shown.spaceDb);
    EXPECT_GT(during, -25);
    EXPECT_LT(std::max(looks[2].shown.markDb, looks[2].shown.spaceDb), during - 60);
}

}  // namespace
