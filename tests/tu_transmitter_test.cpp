// The sending half of the software terminal unit on its own: RTS, the break and the UART's
// characters rendered as AFSK into the sink, block by block on the machine's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/tone_correlator.h"
#include "tu/afsk_transmitter.h"
#include "tu/sample_clock.h"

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
    support::ToneCorrelator mark(markHz, rate, length), space(spaceHz, rate, length);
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

namespace {

TEST(Transmitter, DiddlesTheShiftCodeWhileKeyedAndIdleForMoreThanACharacter) {
    const pc::LineSettings murray45 = pc::lineSettingsFrom(2560, 0x04);
    const pc::Ticks bit = murray45.bitTicks(), frame = murray45.frameTicks();
    for (const bool diddle : {true, false}) {
        tu::Settings settings;
        settings.diddle = diddle;
        std::vector<float> audio;
        bool closed = false;
        tu::AfskTransmitter transmitter(settings,
                                        std::make_unique<MemorySink>(8000, audio, closed));
        transmitter.setFrame(tu::Frame::from(murray45));
        transmitter.setLineSettings(murray45);
        const auto runUntil = [&](pc::Ticks time) {
            while (transmitter.nextEventTime() <= time)
                transmitter.renderUntil(transmitter.nextEventTime());
        };
        transmitter.setKeyed(0, true);
        const pc::Ticks e = 100 * ms;
        runUntil(e);
        transmitter.characterStarted(e, 0x01, murray45);  // E
        EXPECT_FALSE(transmitter.idle(e + frame - 1));
        EXPECT_TRUE(transmitter.idle(e + frame)) << "the UART waits for no diddle";
        // A typed character while a diddle goes out follows it.
        const pc::Ticks typed = e + 4 * frame + bit;
        runUntil(typed);
        transmitter.characterStarted(typed, 0x01, murray45);
        const pc::Ticks sent = diddle ? e + 5 * frame : typed;
        EXPECT_FALSE(transmitter.idle(sent + frame - 1)) << diddle;
        EXPECT_TRUE(transmitter.idle(sent + frame)) << diddle;
        runUntil(2000 * ms);
        transmitter.setBreak(2000 * ms, true);
        runUntil(2100 * ms);
        transmitter.setBreak(2100 * ms, false);
        runUntil(3500 * ms);
        transmitter.finish(3500 * ms);

        const auto at = [&](pc::Ticks time) { return heardAt(audio, 8000, 2125, 2295, time); };
        // Idle for a character after the E, then LTRS (start bit, five marks) back to back.
        EXPECT_EQ(at(e + frame + frame / 2), Heard::mark);
        for (int n = 2; n <= 3; ++n) {
            EXPECT_EQ(at(e + n * frame + bit / 2), diddle ? Heard::space : Heard::mark) << n;
            EXPECT_EQ(at(e + n * frame + 3 * bit), Heard::mark) << n;
        }
        // The typed E, a frame late behind the diddle under way.
        EXPECT_EQ(at(sent + bit / 2), Heard::space);
        EXPECT_EQ(at(sent + 3 * bit / 2), Heard::mark);
        EXPECT_EQ(at(sent + 5 * bit / 2), Heard::space);
        // Quiet mark for a second after the break, as between a Morse identification's words.
        for (pc::Ticks t = 2110 * ms; t < 3090 * ms; t += 10 * ms)
            ASSERT_EQ(at(t), Heard::mark) << diddle << " at " << t / ms << " ms";
        EXPECT_EQ(at(3100 * ms + bit / 2), diddle ? Heard::space : Heard::mark);
    }
}

}  // namespace
