/*
 * Checks the path of typed keys to the program: Machine::type fills the keyboard's buffer of
 * fifteen, and what does not fit waits in the type-ahead, which refills the buffer as keys are
 * taken or flushed. The type-ahead has a limit, beyond which keys are refused. F10, its stop key,
 * gets special treatment: if it is still unread when its grace ends, the keys ahead of it are
 * dropped. Observers are told how many keys were refused or dropped, and the tests compare those
 * counts with what the program can still read.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pc/machine.h"
#include "pc/type_ahead.h"

namespace {

using pc::Key;
using pc::TypeAhead;

// The letter repeats after 26 keys and the scan code after 64, so a pair comes back only after 832
// and a lost or swapped key shows up. The character is never 0, so none of these keys equals F10.
Key keyNumber(int n) {
    return {static_cast<std::uint8_t>('a' + n % 26), static_cast<std::uint8_t>(n % 0x40)};
}

// The range is half open: keys(15, 20) gives the five keys 15 to 19.
std::vector<Key> keys(int from, int to) {
    std::vector<Key> typed;
    for (int n = from; n < to; ++n)
        typed.push_back(keyNumber(n));
    return typed;
}

// What the observers are told of keys that never reach the program.
struct KeyReports : pc::MachineObserver {
    // One entry for each report, so comparing the whole vector also checks how many reports were
    // made.
    std::vector<std::size_t> refused, dropped;
    void typedKeysRefused(pc::Ticks, std::size_t count) override { refused.push_back(count); }
    void typedKeysDropped(pc::Ticks, std::size_t count) override { dropped.push_back(count); }
};

TEST(Keyboard, TheBiosBufferHoldsFifteenKeysAndLosesTheSixteenth) {
    pc::Keyboard keyboard;
    for (int n = 0; n < 15; ++n)
        EXPECT_TRUE(keyboard.press(keyNumber(n)));
    EXPECT_FALSE(keyboard.press(keyNumber(15)));
    EXPECT_EQ(keyboard.buffered(), 15);
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n));
    EXPECT_EQ(keyboard.take(), std::nullopt);
}

TEST(Keyboard, KeysKeepTheirOrderAcrossTheRingsWrap) {
    pc::Keyboard keyboard;
    int pressed = 0, taken = 0;
    for (; pressed < 10; ++pressed)
        keyboard.press(keyNumber(pressed));
    // Ten keys stay in the buffer while a hundred more pass through it, which takes the ring round
    // several times. It never holds more than twelve, so no press is refused.
    for (int round = 0; round < 50; ++round) {
        keyboard.press(keyNumber(pressed++));
        keyboard.press(keyNumber(pressed++));
        EXPECT_EQ(keyboard.take(), keyNumber(taken++));
        EXPECT_EQ(keyboard.take(), keyNumber(taken++));
    }
    EXPECT_EQ(keyboard.buffered(), 10);
}

TEST(TypeAhead, FifteenKeysFitTheRestWaitAndNoneIsLost) {
    pc::Machine machine;
    pc::Keyboard& keyboard = machine.keyboard();
    machine.type(keys(0, 15));
    EXPECT_EQ(keyboard.buffered(), 15);
    EXPECT_EQ(machine.typeAhead().waiting(), 0u);
    machine.type(keys(15, 20));
    EXPECT_EQ(keyboard.buffered(), 15);
    EXPECT_EQ(machine.typeAhead().waiting(), 5u);

    EXPECT_EQ(keyboard.take(), keyNumber(0));
    EXPECT_EQ(keyboard.buffered(), 15) << "a waiting key goes in as room frees";
    EXPECT_EQ(machine.typeAhead().waiting(), 4u);
    for (int n = 1; n < 20; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n)) << n;
    EXPECT_FALSE(keyboard.hasKey());
}

TEST(TypeAhead, FlushDiscardsBufferedKeysThenWaitingOnesGoIn) {
    pc::Machine machine;
    pc::Keyboard& keyboard = machine.keyboard();
    machine.type(keys(0, 18));
    // Of the eighteen keys, 0 to 14 are in the buffer and are discarded; the three that waited
    // then move in. The second flush finds none waiting and leaves the buffer empty.
    keyboard.flush();
    EXPECT_EQ(keyboard.buffered(), 3);
    EXPECT_EQ(machine.typeAhead().waiting(), 0u);
    for (int n = 15; n < 18; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n));
    keyboard.flush();
    EXPECT_FALSE(keyboard.hasKey());
}

TEST(TypeAhead, KeysBeyondTheLimitAreRefusedAndSaidButF10StillGoesIn) {
    pc::Machine machine;
    KeyReports reports;
    machine.addObserver(&reports);
    // The room there is in all: fifteen in the buffer and the limit behind them. The first burst
    // leaves space for ten, so the second, of a hundred, has ten taken and ninety refused in a
    // single report.
    const int total = 15 + static_cast<int>(TypeAhead::limit);
    machine.type(keys(0, total - 10));
    machine.type(keys(total - 10, total + 90));  // a burst cut after its first ten keys
    EXPECT_EQ(reports.refused, std::vector<std::size_t>{90});
    EXPECT_EQ(machine.typeAhead().waiting(), TypeAhead::limit);

    const Key f10[] = {TypeAhead::stopKey, TypeAhead::stopKey};
    // One F10 may go one past the limit, so that a full type-ahead cannot block the stop. The
    // second is refused like an ordinary key.
    machine.type(f10);
    EXPECT_EQ(machine.typeAhead().waiting(), TypeAhead::limit + 1) << "the first F10 is taken";
    EXPECT_EQ(reports.refused, (std::vector<std::size_t>{90, 1}));
}

TEST(TypeAhead, KeysStillAheadOfF10WhenItsGraceEndsAreDropped) {
    pc::Machine machine;
    KeyReports reports;
    machine.addObserver(&reports);
    pc::Keyboard& keyboard = machine.keyboard();
    const Key f5{0, 0x3F}, f10 = TypeAhead::stopKey;
    const Key before[] = {f5, keyNumber(0), keyNumber(1), f10, keyNumber(2)};
    machine.type(before);
    machine.type(keys(3, 40));
    // The machine's clock has not moved from 0, so the time of the event is the length of the
    // grace itself.
    EXPECT_EQ(machine.typeAhead().nextEventTime(), TypeAhead::stopGrace);

    EXPECT_EQ(keyboard.take(), f5) << "read within the grace: kept";
    // Runs the end of the grace directly, without advancing the clock. Keys 0 and 1 are still
    // ahead of F10, which makes the count 2; F5 was taken before and is not in it.
    machine.typeAhead().runEvent(machine);
    EXPECT_EQ(reports.dropped, std::vector<std::size_t>{2});
    EXPECT_EQ(keyboard.take(), f10);
    for (int n = 2; n < 40; ++n)
        EXPECT_EQ(keyboard.take(), keyNumber(n)) << "typed after F10: kept, " << n;
    EXPECT_EQ(machine.typeAhead().nextEventTime(), pc::never);
}

TEST(TypeAhead, F10BehindAFullTypeAheadIsNextOnceItsGraceEnds) {
    pc::Machine machine;
    KeyReports reports;
    machine.addObserver(&reports);
    machine.type(keys(0, 1000));
    const Key f10[] = {TypeAhead::stopKey};
    machine.type(f10);
    // Fifteen of the thousand keys are in the buffer and 985 wait with F10 behind them. Both parts
    // are cleared and reported as one count.
    machine.typeAhead().runEvent(machine);
    EXPECT_EQ(reports.dropped, std::vector<std::size_t>{1000});
    EXPECT_EQ(machine.keyboard().take(), TypeAhead::stopKey);
    EXPECT_FALSE(machine.keyboard().hasKey());
    EXPECT_EQ(machine.typeAhead().waiting(), 0u);
}

TEST(TypeAhead, AnF10ReadInTimeDropsNothing) {
    pc::Machine machine;
    KeyReports reports;
    machine.addObserver(&reports);
    const Key typed[] = {keyNumber(0), TypeAhead::stopKey};
    machine.type(typed);
    machine.keyboard().take();
    machine.keyboard().take();
    // Taking F10 itself calls off the pending event; otherwise a later run could drop keys typed
    // after it.
    EXPECT_EQ(machine.typeAhead().nextEventTime(), pc::never);
    EXPECT_TRUE(reports.dropped.empty());
}

// What the panel shows as waiting to be sent: the buffer's keys, then those beyond it; F10's
// abort leaves only itself.
TEST(TypeAhead, TheUnreadKeysAreTheBuffersThenTheWaitingOnesAndAnAbortEmptiesThem) {
    pc::Machine machine;
    machine.type(keys(0, 20));
    EXPECT_EQ(machine.typeAhead().unread(), 20u);
    // Seventeen reaches past the buffer: fifteen keys from it, then the first two of those
    // waiting.
    EXPECT_EQ(machine.typeAhead().oldestUnread(17), keys(0, 17));
    machine.keyboard().take();
    EXPECT_EQ(machine.typeAhead().unread(), 19u);
    EXPECT_EQ(machine.typeAhead().oldestUnread(2), keys(1, 3));
    const Key f10[] = {TypeAhead::stopKey};
    machine.type(f10);
    machine.typeAhead().runEvent(machine);
    // Asking for more keys than are unread gives just those there are.
    EXPECT_EQ(machine.typeAhead().oldestUnread(5), std::vector<Key>{TypeAhead::stopKey});
}

// A macro's own {F10} comes after the text it sends: it waits in order and drops nothing.
TEST(TypeAhead, AnF10TypedInOrderKeepsItsPlaceBehindTheKeysBeforeIt) {
    pc::Machine machine;
    KeyReports reports;
    machine.addObserver(&reports);
    std::vector<Key> macro = keys(0, 40);
    macro.push_back(TypeAhead::stopKey);
    // Unlike type, typeInOrder starts no grace for F10, so no event is due. Of the 41 keys fifteen
    // go into the buffer and 26 wait, F10 last.
    machine.typeInOrder(macro);
    EXPECT_EQ(machine.typeAhead().nextEventTime(), pc::never);
    for (int n = 0; n < 40; ++n)
        EXPECT_EQ(machine.keyboard().take(), keyNumber(n)) << n;
    EXPECT_EQ(machine.keyboard().take(), TypeAhead::stopKey);
    EXPECT_TRUE(reports.dropped.empty());
}

}  // namespace
