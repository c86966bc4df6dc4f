// The machine's memory: little-endian words that wrap at the megabyte, and the interrupt
// vector table at its start.
#include "pc/memory.h"

#include <gtest/gtest.h>

namespace {

using pc::FarPointer;
using pc::Memory;

TEST(Memory, WordsAreLittleEndianAndWrapAtTheMegabyte) {
    Memory memory;
    memory.setWord({0x0040, 0x0000}, 0x03F8);
    EXPECT_EQ(memory.word({0x0000, 0x0400}), 0x03F8) << "0040:0000 is linear 400h";
    EXPECT_EQ(memory.word({0x0000, 0x0401}) & 0xFF, 0x03) << "the high byte follows the low";

    memory.setWord({0xF000, 0xFFFF}, 0xBEEF);  // linear FFFFFh: the high byte lands at 0
    EXPECT_EQ(memory.word({0x0000, 0x0000}) & 0xFF, 0xBE);
    EXPECT_EQ(memory.word({0xFFFF, 0x000F}), 0xBEEF) << "FFFF:000F is FFFFFh too";
}

TEST(Memory, VectorIsItsOffsetThenItsSegmentAtFourTimesItsNumber) {
    Memory memory;
    const FarPointer handler{0x1000, 0x0120};
    pc::writeVector(memory, 0x0C, handler);
    EXPECT_EQ(memory.word({0x0000, 0x0030}), 0x0120);
    EXPECT_EQ(memory.word({0x0000, 0x0032}), 0x1000);
    EXPECT_EQ(pc::readVector(memory, 0x0C), handler);
    EXPECT_EQ(pc::readVector(memory, 0x0B), FarPointer{});
    EXPECT_EQ(pc::readVector(memory, 0x0D), FarPointer{});

    pc::writeVector(memory, 0xFF, {0xABCD, 0x1234});
    EXPECT_EQ(memory.word({0x0000, 0x03FC}), 0x1234);
    EXPECT_EQ(memory.word({0x0000, 0x03FE}), 0xABCD);
    EXPECT_EQ(memory.word({0x0000, 0x0400}), 0) << "the table ends at 3FFh";
}

}  // namespace
