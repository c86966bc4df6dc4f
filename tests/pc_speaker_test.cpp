/*
 * Drives the speaker through its ports and checks each tone change it reports. A tone needs a
 * complete divisor in timer channel 2 and both low bits of port 61h, in either order. The callback
 * appends to a list, with nullopt for silence, so the tests see spurious reports as well as
 * missing ones.
 */
#include "pc/speaker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Tones = std::vector<std::optional<int>>;

class SpeakerTest : public ::testing::Test {
  protected:
    // Channel 2 in mode 3, low then high byte, with the divisor 0400h: 1193182 / 1024 Hz.
    void loadDivisor() {
        // The control byte must come first, as it makes the next two writes to 42h the low and
        // high bytes. 1193182 / 1024 is 1165.2, reported as 1165.
        speaker.write(0x43, 0xB6);
        speaker.write(0x42, 0x00);
        speaker.write(0x42, 0x04);
    }
    void setPortB(std::uint8_t bits, bool on) {
        // Reads the port first so that only the named bits change.
        const std::uint8_t old = speaker.read(0x61);
        speaker.write(0x61, static_cast<std::uint8_t>(on ? old | bits : old & ~bits));
    }

    Tones tones;
    // Declared after tones, which therefore exists before the speaker can call back and outlives
    // it.
    pc::Speaker speaker{[this](std::optional<int> hz) { tones.push_back(hz); }};
};

TEST_F(SpeakerTest, DivisorThenBothGateBitsSound1165Hz) {
    loadDivisor();
    EXPECT_EQ(tones, Tones{});
    setPortB(0x01, true);
    EXPECT_EQ(tones, Tones{}) << "the gate alone passes nothing to the speaker";
    setPortB(0x02, true);
    EXPECT_EQ(tones, Tones{1165});
    EXPECT_EQ(speaker.tone(), 1165);
}

TEST_F(SpeakerTest, ToneStartsWhenTheDivisorsHighByteCompletesIt) {
    setPortB(0x03, true);
    speaker.write(0x43, 0xB6);
    speaker.write(0x42, 0x00);
    EXPECT_EQ(tones, Tones{});
    speaker.write(0x42, 0x04);
    EXPECT_EQ(tones, Tones{1165});
}

TEST_F(SpeakerTest, ClearingEitherBitOfPort61hSilencesIt) {
    loadDivisor();
    for (const std::uint8_t bit : {0x01, 0x02}) {
        SCOPED_TRACE(static_cast<int>(bit));
        // Drops the previous round's reports, so each round expects exactly one start and one
        // silence.
        tones.clear();
        setPortB(0x03, true);
        setPortB(bit, false);
        EXPECT_EQ(tones, (Tones{1165, std::nullopt}));
        EXPECT_EQ(speaker.tone(), std::nullopt);
    }
}

TEST_F(SpeakerTest, Port61hReadsBackWhatWasWritten) {
    const std::uint8_t atStart = speaker.read(0x61);
    EXPECT_EQ(atStart & 0x03, 0) << "silent at power-on";
    setPortB(0x03, true);
    EXPECT_EQ(speaker.read(0x61), atStart | 0x03);
    setPortB(0x03, false);
    EXPECT_EQ(speaker.read(0x61), atStart);
    // A5h also sets bits outside the two gates, which must read back too.
    speaker.write(0x61, 0xA5);
    EXPECT_EQ(speaker.read(0x61), 0xA5);
}

}  // namespace
