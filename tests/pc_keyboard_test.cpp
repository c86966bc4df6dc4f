#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using pc::Key;

Key keyNumber(int n) {
    return {static_cast<std::uint8_t>('a' + n % 26), static_cast<std::uint8_t>(n)};
}

TEST(Keyboard, FifteenKeysFitTheRestWaitAndNoneIsLost) {
    pc::Keyboard keyboard;
    for (int n = 0; n < 15; ++n)
        keyboard.press(keyNumber(n));
    EXPECT_EQ(keyboard.buffered(), 15);
    EXPECT_EQ(keyboard.waitingToType(), 0u);
    for (int n = 15; n < 20; ++n)
        keyboard.press(keyNumber(n));
    EXPECT_EQ(keyboard.buffered(), 15);
    EXPECT_EQ(keyboard.waitingToType(), 5u);

    EXPECT_EQ(keyboard.take(), keyNumber(0));
    EXPECT_EQ(keyboard.buffered(), 15) << "a waiting key goes in as room frees";
    EXPECT_EQ(keyboard.waitingToType(), 4u);
    for (int n = 1; n < 20; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n)) << n;
    EXPECT_FALSE(keyboard.hasKey());
    EXPECT_EQ(keyboard.take(), std::nullopt);
}

TEST(Keyboard, KeysKeepTheirOrderAcrossTheRingsWrap) {
    pc::Keyboard keyboard;
    int pressed = 0, taken = 0;
    for (; pressed < 10; ++pressed)
        keyboard.press(keyNumber(pressed));
    for (int round = 0; round < 50; ++round) {
        keyboard.press(keyNumber(pressed++));
        keyboard.press(keyNumber(pressed++));
        EXPECT_EQ(keyboard.take(), keyNumber(taken++));
        EXPECT_EQ(keyboard.take(), keyNumber(taken++));
    }
    EXPECT_EQ(keyboard.buffered(), 10);
}

TEST(Keyboard, FlushDiscardsBufferedKeysThenWaitingOnesGoIn) {
    pc::Keyboard keyboard;
    for (int n = 0; n < 18; ++n)
        keyboard.press(keyNumber(n));
    keyboard.flush();
    EXPECT_EQ(keyboard.buffered(), 3);
    EXPECT_EQ(keyboard.waitingToType(), 0u);
    for (int n = 15; n < 18; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n));
    keyboard.flush();
    EXPECT_FALSE(keyboard.hasKey());
}

}  // namespace
