/*
 * Checks the interrupt controller on its own: the tests move the request lines by hand and play
 * the processor by calling acknowledge. A rising edge latches a request, mask and priority decide
 * whether it is deliverable, acknowledge moves it into service, and an end-of-interrupt write to
 * the command port retires it.
 */
#include "pc/pic.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::uint16_t command = pc::Pic::commandPort;
constexpr std::uint16_t maskPort = pc::Pic::maskPort;
constexpr std::uint8_t endOfInterrupt = 0x20;

// A PIC with every line open, as a test wants it.
pc::Pic openPic() {
    pc::Pic pic;
    // A new Pic has IRQ4 masked, so without this write its requests would be latched but not
    // delivered.
    pic.write(maskPort, 0x00);
    return pic;
}

// A fresh request: a rising edge, the line then held until the processor takes it, as the
// 8259A needs.
void pulse(pc::Pic& pic, int irq) {
    // Lowering the line first guarantees an edge even when an earlier pulse left it high.
    pic.setRequestLine(irq, false);
    pic.setRequestLine(irq, true);
}

TEST(Pic, RequestThatGoesAwayBeforeItIsTakenIsGone) {
    pc::Pic pic = openPic();
    pic.setRequestLine(4, true);
    pic.setRequestLine(4, false);
    EXPECT_EQ(pic.requests(), 0x00);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
}

TEST(Pic, RequestIsLatchedOnTheRisingEdgeOnly) {
    pc::Pic pic = openPic();
    pic.setRequestLine(4, true);
    EXPECT_EQ(pic.requests(), 0x10);
    EXPECT_EQ(pic.deliverable(), 4);
    // Acknowledging clears the request but leaves the line high, so only a fall and a new rise can
    // ask again.
    pic.acknowledge(4);
    pic.write(command, endOfInterrupt);
    pic.setRequestLine(4, true);  // still high: no new edge
    EXPECT_EQ(pic.requests(), 0x00);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
    pic.setRequestLine(4, false);
    pic.setRequestLine(4, true);
    EXPECT_EQ(pic.deliverable(), 4);
}

TEST(Pic, MaskRegisterAt21hHoldsBackMaskedLines) {
    pc::Pic pic;
    EXPECT_EQ(pic.read(maskPort) & 0x10, 0x10) << "IRQ4 starts masked";
    pulse(pic, 4);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
    pic.write(maskPort, static_cast<std::uint8_t>(pic.read(maskPort) & ~0x10));
    EXPECT_EQ(pic.read(maskPort), pic.mask());
    EXPECT_EQ(pic.mask() & 0x10, 0);
    EXPECT_EQ(pic.deliverable(), 4) << "the request waited behind the mask";
    // Masking again withholds the request without an acknowledge having taken it.
    pic.write(maskPort, 0xFF);
    EXPECT_EQ(pic.read(maskPort), 0xFF);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
}

TEST(Pic, SecondIrq4IsHeldWhileTheFirstIsInServiceUntilTheEoi) {
    pc::Pic pic = openPic();
    pulse(pic, 4);
    pic.acknowledge(4);
    EXPECT_EQ(pic.inService(), 0x10);
    EXPECT_EQ(pic.requests(), 0x00);
    // The new edge is latched while IRQ4 is in service, so the request is kept, not lost, and
    // comes up at the end of interrupt.
    pulse(pic, 4);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
    EXPECT_EQ(pic.requests(), 0x10);
    pic.write(command, endOfInterrupt);
    EXPECT_EQ(pic.inService(), 0x00);
    EXPECT_EQ(pic.deliverable(), 4);
}

TEST(Pic, LowerNumberWinsAndNestsAboveOneInService) {
    pc::Pic pic = openPic();
    pulse(pic, 4);
    pulse(pic, 3);
    EXPECT_EQ(pic.deliverable(), 3);
    pic.acknowledge(3);
    EXPECT_EQ(pic.deliverable(), std::nullopt) << "IRQ4 is below IRQ3 in service";
    pulse(pic, 1);
    EXPECT_EQ(pic.deliverable(), 1) << "IRQ1 is above it";
    pic.acknowledge(1);
    pic.write(command, endOfInterrupt);  // the plain EOI ends the highest in service, IRQ1
    EXPECT_EQ(pic.inService(), 0x08);
    EXPECT_EQ(pic.deliverable(), std::nullopt);
    // 60h is the specific end of interrupt and the low three bits give the level: 60h + 3. IRQ4,
    // requested first of all, becomes deliverable only now.
    pic.write(command, 0x63);  // the EOI that names IRQ3
    EXPECT_EQ(pic.inService(), 0x00);
    EXPECT_EQ(pic.deliverable(), 4);
}

TEST(Pic, CommandPortReadsRequestsOrInServiceAsSelected) {
    pc::Pic pic = openPic();
    pulse(pic, 4);
    pulse(pic, 6);
    pic.acknowledge(4);
    // Requests are what the port shows at first: IRQ4 has been acknowledged, so only IRQ6, 40h,
    // remains. 0Bh switches reads to the in-service register and 0Ah switches them back.
    EXPECT_EQ(pic.read(command), 0x40);
    pic.write(command, 0x0B);
    EXPECT_EQ(pic.read(command), 0x10);
    pic.write(command, 0x0A);
    EXPECT_EQ(pic.read(command), 0x40);
}

}  // namespace
