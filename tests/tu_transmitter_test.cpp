// The sending half of the software terminal unit on its own: RTS, the break and the UART's
// characters rendered as AFSK into the sink, block by block on the machine's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tu/afsk_transmitter.h"
#include "tu/sample_clock.h"
#include "tu/tone_correlator.h"

namespace {

constexpr pc::Ticks ms = pc::ticksPerSecond / 1000;

// The audio written, kept by the test.
class MemorySink : public tu::SampleSink {
  public:
    MemorySink(int rate, std::vector<float>& audio, bool& closed)
        : rate_(rate), audio_(audio), closed_(closed) {}
    int rate() const override { return rate_; }
    void write(std::span<const float> samples) override {
        EXPECT_FALSE(closed_) << "written after close";
        audio_.insert(audio_.end(), samples.begin(), samples.end());
    }
    void close() override { closed_ = true; }

  private:
    int rate_;
    std::vector<float>& audio_;
    bool& closed_;
};

enum class Heard { silence, mark, space };

// What is on the air in the window centred on `time`: the two tones' envelopes over two
// periods of the shift, in which each filter is deaf to the other tone.
Heard heardAt(const std::vector<float>& audio, int rate, double markHz, double spaceHz,
              pc::Ticks time) {
    const int length = static_cast<int>(std::lround(2.0 * rate / std::abs(spaceHz - markHz)));
    tu::ToneCorrelator mark(markHz, rate, length), space(spaceHz, rate, length);
    const std::int64_t centre = tu::sampleAtOrAfter(time, rate);
    float m = 0, s = 0, peak = 0;
    for (std::int64_t i = centre - length / 2; i < centre + length / 2; ++i) {
        const float x = audio.at(static_cast<std::size_t>(i));
        m = mark.push(x);
        s = space.push(x);
        peak = std::max(peak, std::abs(x));
    }
    if (peak == 0) return Heard::silence;
    EXPECT_GT(std::max(m, s), 0.4f) << "at " << time / ms << " ms";
    EXPECT_LT(std::min(m, s), 0.1f) << "at " << time / ms << " ms";
    return m > s ? Heard::mark : Heard::space;
}

TEST(Transmitter, RendersRtsTheBreakAndACharacterAtTheSinksRateAndReleasesAtTheEnd) {
    struct Case {
        int rate;
        bool reverse;
        double markHz, spaceHz;  // as sent
    };
    const Case cases[] = {{8000, false, 2125, 2295}, {48000, true, 1445, 1275}};
    const pc::LineSettings murray45 = pc::lineSettingsFrom(2560, 0x04);
    const auto bit = static_cast<pc::Ticks>(murray45.bitTicks());
    const pc::Ticks start = 300 * ms;
    for (const Case& c : cases) {
        tu::Settings settings;
        settings.markHz = c.reverse ? c.spaceHz : c.markHz;
        settings.reverse = c.reverse;
        std::vector<float> audio;
        bool closed = false;
        tu::AfskTransmitter transmitter(settings,
                                        std::make_unique<MemorySink>(c.rate, audio, closed));
        transmitter.setFrame(tu::Frame::from(murray45));
        // The machine's clock: each change comes when it is due, between the blocks.
        const auto runUntil = [&](pc::Ticks time) {
            while (transmitter.nextEventTime() <= time)
                transmitter.renderUntil(transmitter.nextEventTime());
        };
        runUntil(100 * ms);
        transmitter.setKeyed(100 * ms, true);
        runUntil(start);
        transmitter.characterStarted(start, 0x15, murray45);  // 10101: Y
        runUntil(600 * ms);
        transmitter.setKeyed(600 * ms, false);
        runUntil(800 * ms);
        transmitter.setKeyed(800 * ms, true);
        runUntil(900 * ms);
        transmitter.setBreak(900 * ms, true);
        runUntil(1100 * ms);
        transmitter.finish(1100 * ms);  // left keyed, in the break
        EXPECT_TRUE(closed);
        EXPECT_EQ(transmitter.nextEventTime(), pc::never);

        const auto at = [&](pc::Ticks time) {
            return heardAt(audio, c.rate, c.markHz, c.spaceHz, time);
        };
        const std::vector<std::pair<pc::Ticks, Heard>> expected{
            {50 * ms, Heard::silence},
            {200 * ms, Heard::mark},
            {start + bit / 2, Heard::space},  // the start bit
            {start + 3 * bit / 2, Heard::mark},
            {start + 5 * bit / 2, Heard::space},
            {start + 7 * bit / 2, Heard::mark},
            {start + 9 * bit / 2, Heard::space},
            {start + 11 * bit / 2, Heard::mark},
            {start + 13 * bit / 2, Heard::mark},  // the stop bit
            {550 * ms, Heard::mark},
            {700 * ms, Heard::silence},
            {850 * ms, Heard::mark},
            {1000 * ms, Heard::space},
        };
        for (const auto& [time, heard] : expected)
            EXPECT_EQ(at(time), heard) << c.rate << " Hz, at " << time / ms << " ms";
        // Released at the end, with its ramp down, and then nothing more.
        ASSERT_EQ(static_cast<std::int64_t>(audio.size()), tu::sampleAtOrAfter(1120 * ms, c.rate))
            << c.rate;
        const std::size_t quiet = audio.size() - static_cast<std::size_t>(c.rate / 100);
        for (std::size_t i = quiet; i < audio.size(); ++i)
            ASSERT_EQ(audio[i], 0.0f) << c.rate << " Hz: still keyed at sample " << i;
        transmitter.setKeyed(1200 * ms, true);
        transmitter.renderUntil(1300 * ms);
        EXPECT_EQ(static_cast<std::int64_t>(audio.size()), tu::sampleAtOrAfter(1120 * ms, c.rate));
    }
}

}  // namespace
