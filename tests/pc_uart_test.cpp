/*
 * Drives pc::Uart through its registers, received characters and modem inputs, and checks what the
 * registers read back, what the attached line is told and when the interrupt pin moves. Time is a
 * tick count passed to the calls, so a frame ends when a test calls runEvent with a time that has
 * reached nextEventTime. RecordingLine turns the UART's callbacks into text events, and the tests
 * compare these and then empty the list with take(), so that each check sees just what happened
 * since the last one. The register table is replayed on a fresh fixture for each row, while the
 * transmitter and line tests script their own order of writes, reads and events.
 */
#include "pc/uart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using pc::LineSettings;
using pc::ModemInputs;
using pc::Parity;
using pc::Ticks;
using pc::ticksPerSecond;
using Events = std::vector<std::string>;

using namespace pc::uartRegister;  // the offsets rbr, ier, lsr...

// Spells a frame as word length, parity letter and stop bits: 7 data bits, space parity and 4 stop
// half-bits give "7S2". The letters are indexed by the Parity value, so its enumerators must stay
// in the order none, odd, even, mark, space. Stop bits are counted in halves so that 1.5 is a
// whole number, 3; a count other than 2 or 3 prints as "2".
std::string frameName(const LineSettings& s) {
    const char parity = "NOEMS"[static_cast<int>(s.parity)];
    const char* stop = s.stopHalfBits == 2 ? "1" : s.stopHalfBits == 3 ? "1.5" : "2";
    return std::to_string(s.wordLength) + parity + stop;
}

// Everything the UART tells its line, one readable line an event: "TIME WHAT ARGS".
class RecordingLine : public pc::SerialLine {
  public:
    std::vector<std::string> events;
    // One copy of the settings for each transmitted character, kept for checks on frameTicks().
    // take() empties the events but leaves this list as it is.
    std::vector<LineSettings> transmitSettings;

    void settingsChanged(Ticks at, const LineSettings& s) override {
        add(at, "settings " + std::to_string(s.divisor) + " " + frameName(s));
    }
    void transmitStarted(Ticks at, std::uint8_t character, const LineSettings& s) override {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", character);
        add(at, std::string("tx ") + hex);
        transmitSettings.push_back(s);
    }
    void breakChanged(Ticks at, bool on) override { add(at, on ? "break on" : "break off"); }
    void dtrChanged(Ticks at, bool on) override { add(at, on ? "dtr on" : "dtr off"); }
    void rtsChanged(Ticks at, bool on) override { add(at, on ? "rts on" : "rts off"); }

    // The events so far, in order, and forgets them.
    Events take() { return std::exchange(events, {}); }
    // The same, in sorted order, for events that happen at one time in no particular order.
    Events takeSorted() {
        // The sort compares text, so "10 x" would come before "9 x". It gives a dependable order
        // just for events that share one time.
        Events all = take();
        std::sort(all.begin(), all.end());
        return all;
    }

  private:
    void add(Ticks at, const std::string& what) {
        events.push_back(std::to_string(at) + " " + what);
    }
};

// Divisor and frame as the program sets a line mode: latch open, divisor, latch closed.
void setLineMode(pc::Uart& uart, Ticks at, std::uint16_t divisor, std::uint8_t lineControl) {
    // The latch must open first: with it closed, the two divisor offsets reach the transmit and
    // interrupt enable registers instead. Divisor 2560 is 0A00h, so 00h goes to dll and 0Ah to
    // dlm. The last write closes the latch, which is when the line hears of the new mode, so
    // lineControl must not carry the dlab bit itself.
    uart.write(at, lcr, static_cast<std::uint8_t>(pc::lcr::dlab | lineControl));
    uart.write(at, dll, static_cast<std::uint8_t>(divisor));
    uart.write(at, dlm, static_cast<std::uint8_t>(divisor >> 8));
    uart.write(at, lcr, lineControl);
}

// The fixture for tests that need one UART with a recording line and a visible interrupt pin.
// gtest builds a new one for each test, so no register state carries over.
class UartTest : public ::testing::Test {
  protected:
    // The constructor body runs once the members exist, so the line attached here is already
    // built.
    UartTest() { uart.attach(&line); }

    bool pin = false;
    RecordingLine line;
    // Declared last on purpose of order: pin and line are built before the UART that uses them,
    // and are destroyed after it.
    pc::Uart uart{[this](bool level) { pin = level; }};
};

// ---------------------------------------------------------------- the register file

struct Step {
    // Chooses which of the fields below count: write and read use offset and value, receive uses
    // value and errors, modem uses inputs.
    enum class Op { write, read, receive, modem } op;
    std::uint16_t offset = 0;
    std::uint8_t value = 0;  // written, expected on read, or the received character
    std::uint8_t errors = 0;
    ModemInputs inputs{};
};

// The helpers fill a Step in field order and leave the remaining fields at their defaults, so a
// reordering of Step's fields would break them.
Step wr(std::uint16_t offset, std::uint8_t value) {
    return {Step::Op::write, offset, value};
}
Step rd(std::uint16_t offset, std::uint8_t expected) {
    return {Step::Op::read, offset, expected};
}
// The errors are given as line status bits, such as framingError, and can be combined with |.
Step rx(std::uint8_t character, std::uint8_t errors = 0) {
    return {Step::Op::receive, 0, character, errors};
}
// Inputs that a row doesn't name take the defaults of ModemInputs, so a row has to restate the
// ones it wants to keep on.
Step modem(ModemInputs inputs) {
    return {Step::Op::modem, 0, 0, 0, inputs};
}

// The name becomes part of the gtest name, so it has to be unique and made of letters and digits,
// without spaces or hyphens.
struct RegisterCase {
    const char* name;
    std::vector<Step> steps;
};

using namespace pc::lsr;
using namespace pc::mcr;
using namespace pc::msr;
namespace enables = pc::ier;
namespace ids = pc::iir;
constexpr std::uint8_t dlab8N1 = pc::lcr::dlab | pc::lcr::eightDataBits;

// Each row starts from a new UART, with DSR already on. Reads are part of the script because they
// change state. In the priority row, a bad 'A' first identifies as line status, and goes on doing
// so until lsr is read; received data then shows until rbr is read, then holding register empty,
// which ends by being identified, then modem status until msr is read. Swapping two reads in such
// a row therefore changes the values expected after them.
const RegisterCase registerCases[] = {
    {"DlabTurnsOffsetsZeroAndOneIntoTheDivisorLatch",
     {wr(ier, enables::receivedData), rx('A'), wr(lcr, dlab8N1), wr(dll, 0x00), wr(dlm, 0x0A),
      rd(lcr, dlab8N1), rd(dll, 0x00), rd(dlm, 0x0A),
      // the received byte and IER are untouched, and nothing was sent
      rd(lsr, dataReady | holdingEmpty | transmitterEmpty), wr(lcr, pc::lcr::eightDataBits),
      rd(ier, enables::receivedData), rd(rbr, 'A'), rd(lsr, holdingEmpty | transmitterEmpty),
      wr(lcr, pc::lcr::dlab), rd(dlm, 0x0A)}},
    {"InterruptEnableKeepsItsLowFourBits",
     {wr(ier, 0xF0), rd(ier, 0x00), wr(ier, 0xFF), rd(ier, 0x0F)}},
    {"IdentificationByPriorityLineStatusDataHoldingEmptyModemStatus",
     {wr(ier, enables::receivedData | enables::holdingEmpty | enables::lineStatus |
                  enables::modemStatus),
      modem({.dsr = false}), rx('A', framingError), rd(iir, ids::lineStatus),
      rd(iir, ids::lineStatus), rd(lsr, dataReady | framingError | holdingEmpty | transmitterEmpty),
      rd(iir, ids::receivedData), rd(rbr, 'A'), rd(iir, ids::holdingEmpty),
      rd(iir, ids::modemStatus),  // reading the THRE interrupt's id ended it
      rd(msr, deltaDsr), rd(iir, ids::noInterruptPending)}},
    {"IdentificationIsOneUnlessAnEnabledSourceIsPending",
     {rx('A', parityError), modem({.dsr = false}), rd(iir, ids::noInterruptPending),
      wr(ier, enables::modemStatus), rd(iir, ids::modemStatus), wr(ier, enables::receivedData),
      rd(iir, ids::receivedData), wr(ier, enables::lineStatus), rd(iir, ids::lineStatus)}},
    {"HoldingEmptyInterruptRisesWhenEnabledWithTheRegisterEmpty",
     {wr(ier, enables::holdingEmpty), rd(iir, ids::holdingEmpty), rd(iir, ids::noInterruptPending),
      wr(ier, 0x00), wr(ier, enables::holdingEmpty), rd(iir, ids::holdingEmpty)}},
    {"LineStatusReadClearsErrorBitsDataReadyStaysUntilTheByteIsRead",
     {rx('A', parityError | framingError | breakInterrupt),
      rd(lsr,
         dataReady | parityError | framingError | breakInterrupt | holdingEmpty | transmitterEmpty),
      rd(lsr, dataReady | holdingEmpty | transmitterEmpty), rd(rbr, 'A'),
      rd(lsr, holdingEmpty | transmitterEmpty), rx('B', overrun),
      rd(lsr, dataReady | overrun | holdingEmpty | transmitterEmpty)}},
    {"ByteArrivingBeforeTheLastWasReadOverrunsAndReplacesIt",
     {wr(ier, enables::receivedData | enables::lineStatus), rx('A'), rd(iir, ids::receivedData),
      rx('B'), rd(iir, ids::lineStatus),
      rd(lsr, dataReady | overrun | holdingEmpty | transmitterEmpty), rd(iir, ids::receivedData),
      rd(rbr, 'B'), rd(lsr, holdingEmpty | transmitterEmpty), rx('C'),
      rd(lsr, dataReady | holdingEmpty | transmitterEmpty), rd(rbr, 'C')}},
    {"ModemStatusDeltasSetOnChangeClearedByRead",
     {rd(msr, dsr), modem({.dsr = true, .cts = true, .dcd = true}),
      rd(msr, dcd | dsr | cts | deltaDcd | deltaCts), rd(msr, dcd | dsr | cts),
      modem({.dsr = false, .cts = true, .dcd = true}), rd(msr, dcd | cts | deltaDsr),
      modem({.dsr = false, .cts = true, .dcd = true}), rd(msr, dcd | cts),
      modem({.dsr = false, .cts = false, .dcd = false}), rd(msr, deltaDcd | deltaCts)}},
    {"TrailingEdgeIndicatorOnlyWhenRingGoesOff",
     {modem({.dsr = true, .ri = true}), rd(msr, ri | dsr), modem({.dsr = true}),
      rd(msr, dsr | trailingEdgeRi), rd(msr, dsr)}},
    {"LoopBackReadsModemControlOutputsBackOnModemStatus",
     {wr(mcr, loopBack | dtr), rd(msr, dsr),  // DTR on DSR, which was on already
      wr(mcr, loopBack | rts | out1 | out2),  // RTS on CTS, OUT1 on RI, OUT2 on DCD
      rd(msr, dcd | ri | cts | deltaDcd | deltaDsr | deltaCts), wr(mcr, loopBack),
      rd(msr, deltaDcd | trailingEdgeRi | deltaCts),
      modem({.dsr = true, .cts = true, .dcd = true, .ri = true}), rd(msr, 0x00), wr(mcr, 0x00),
      rd(msr, dcd | ri | dsr | cts | deltaDcd | deltaDsr | deltaCts)}},
    {"ModemControlKeepsItsLowFiveBits",
     {wr(mcr, 0xE0), rd(mcr, 0x00), wr(mcr, 0xFF), rd(mcr, 0x1F)}},
    {"ScratchHoldsAnyByteWhateverTheLatch",
     {wr(scr, 0xA5), rd(scr, 0xA5), wr(lcr, pc::lcr::dlab), rd(scr, 0xA5), wr(scr, 0x5A),
      wr(lcr, 0x00), rd(scr, 0x5A)}},
    {"StatusRegistersIgnoreWrites",
     {wr(lsr, 0x00), rd(lsr, holdingEmpty | transmitterEmpty), wr(msr, 0xFF), rd(msr, dsr),
      wr(iir, 0xC7), rd(iir, ids::noInterruptPending)}},
};

// Joins the fixture with the table: GetParam() yields the row, and each row gets its own fixture.
class UartRegisters : public UartTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(UartRegisters, ReadsGiveTheChipsValues) {
    const auto& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Names the step by its index in any failure below, since all steps of a row share the
        // same source lines.
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.op) {
            case Step::Op::write:
                uart.write(0, step.offset, step.value);
                break;
            case Step::Op::read:
                // EXPECT_EQ evaluates the read once, which matters because a second read could
                // give another value. A mismatch doesn't stop the row, so later failures may just
                // follow from the first.
                EXPECT_EQ(uart.read(0, step.offset), step.value) << "offset " << step.offset;
                break;
            case Step::Op::receive:
                uart.receive(0, step.value, step.errors);
                break;
            case Step::Op::modem:
                uart.setModemInputs(step.inputs);
                break;
        }
    }
}

// Uses the row's own name in place of gtest's default index, so that a single row can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, UartRegisters, ::testing::ValuesIn(registerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the transmitter

struct FrameCase {
    std::uint16_t divisor;
    std::uint8_t lineControl;
    // Written the way frameName spells it, since it is compared with the text of the recorded
    // event.
    const char* frame;
    Parity parity;
    // Length of the whole frame: start bit, data bits, parity bit if there is one, and stop bits.
    // The table multiplies before it divides, so that integer division rounds once at the end.
    Ticks frameTicks;
};

// One bit lasts 16 clocks times the divisor, so divisor 1 gives 1843200 / 16 = 115200 baud and
// divisor 12 gives 9600.
constexpr Ticks uartClockHz = 1'843'200;

// Each frame worked out from the baud rate 115200 / divisor and the bits of the frame.
const FrameCase frameCases[] = {
    {2560, 0x04, "5N1.5", Parity::none, ticksPerSecond / 6},  // 7.5 bits at 45 baud
    {1047, 0x3E, "7S2", Parity::space, 11 * 1047 * 16 * ticksPerSecond / uartClockHz},
    {12, 0x03, "8N1", Parity::none, 10 * ticksPerSecond / 9600},
    {1, 0x1B, "8E1", Parity::even, 11 * ticksPerSecond / 115200},
    {384, 0x0A, "7O1", Parity::odd, 10 * ticksPerSecond / 300},
    {96, 0x2D, "6M2", Parity::mark, 10 * ticksPerSecond / 1200},
    {96, 0x05, "6N2", Parity::none, 9 * ticksPerSecond / 1200},
    {0, 0x00, "5N1", Parity::none, 7 * 65536 * 16 * ticksPerSecond / uartClockHz},  // 0 is 65536
};

// Checks each row's line control byte against both the decoded frame and its duration. For 3Eh
// that is 7 data bits, space parity and 2 stop bits, so 1 + 7 + 1 + 2 = 11 bits. Divisor 0 is
// timed as 65536, yet the settings event still shows the 0 that was written.
TEST(UartTransmit, FrameLastsItsBitsAtTheProgrammedRate) {
    for (const auto& c : frameCases) {
        SCOPED_TRACE(c.frame);
        // A new UART for each row, because settings are reported on a change only and the list of
        // transmit settings must end up with a single entry.
        pc::Uart fresh{[](bool) {}};
        RecordingLine seen;
        fresh.attach(&seen);
        setLineMode(fresh, 0, c.divisor, c.lineControl);
        fresh.write(1000, thr, 0x55);
        EXPECT_EQ(seen.events, (Events{"0 settings " + std::to_string(c.divisor) + " " + c.frame,
                                       "1000 tx 55"}));
        // An ASSERT, since the lines below index the first entry and would read past an empty
        // vector.
        ASSERT_EQ(seen.transmitSettings.size(), 1u);
        EXPECT_EQ(seen.transmitSettings[0].parity, c.parity);
        EXPECT_EQ(seen.transmitSettings[0].frameTicks(), c.frameTicks);
        EXPECT_EQ(fresh.nextEventTime(), 1000 + c.frameTicks);
        fresh.runEvent(1000 + c.frameTicks);
        EXPECT_EQ(fresh.read(0, lsr), holdingEmpty | transmitterEmpty);
        EXPECT_EQ(fresh.nextEventTime(), pc::never);
    }
}

// Follows two bytes through the holding and shift registers. 'A' passes straight on, so the
// holding register is free at once; 'B' has to stay there until the first frame ends, and then
// starts at exactly that moment.
TEST_F(UartTest, SecondByteWaitsInHoldingRegisterUntilTheFirstHasLeft) {
    constexpr Ticks frame = 10 * ticksPerSecond / 9600;
    setLineMode(uart, 0, 12, pc::lcr::eightDataBits);
    // Drops the settings event, so that the next check sees transmissions alone.
    line.take();
    uart.write(0, ier, enables::holdingEmpty);
    // Without OUT2 the pin would stay low whatever interrupt is pending.
    uart.write(0, mcr, out2);
    EXPECT_TRUE(pin);
    // Reading the identification ends the interrupt raised by enabling it. The pin must be low
    // here, or the check after the write of 'A' could not show a new rise.
    EXPECT_EQ(uart.read(0, iir), ids::holdingEmpty);
    EXPECT_FALSE(pin);

    uart.write(1000, thr, 'A');  // straight into the shift register
    EXPECT_EQ(line.take(), (Events{"1000 tx 41"}));
    EXPECT_EQ(uart.read(1000, lsr), holdingEmpty);
    EXPECT_TRUE(pin) << "the holding register is free again";

    // Filling the holding register withdraws its interrupt, and with both registers occupied the
    // line status reads zero. The next event remains the end of the first frame.
    uart.write(2000, thr, 'B');
    EXPECT_EQ(line.take(), Events{});
    EXPECT_EQ(uart.read(2000, lsr), 0x00);
    EXPECT_FALSE(pin);
    EXPECT_EQ(uart.nextEventTime(), 1000 + frame);

    uart.runEvent(1000 + frame);
    EXPECT_EQ(line.take(), (Events{std::to_string(1000 + frame) + " tx 42"}));
    EXPECT_EQ(uart.read(0, lsr), holdingEmpty);
    EXPECT_TRUE(pin);
    // The second frame is counted from the end of the first, so it ends two frame times after
    // 1000.
    EXPECT_EQ(uart.nextEventTime(), 1000 + 2 * frame);

    uart.runEvent(1000 + 2 * frame);
    EXPECT_EQ(uart.read(0, lsr), holdingEmpty | transmitterEmpty);
    EXPECT_EQ(uart.nextEventTime(), pc::never);
    EXPECT_EQ(line.take(), Events{});
}

// A late runEvent must not delay the line. Called 777 ticks after the first frame ended, it still
// stamps the second byte with the frame's true end, and the next event stays at 2 * frame, so
// lateness doesn't add up over a run of bytes.
TEST_F(UartTest, WaitingByteKeepsTheLinesTimeWhenServedLate) {
    constexpr Ticks frame = 10 * ticksPerSecond / 9600;
    setLineMode(uart, 0, 12, pc::lcr::eightDataBits);
    line.take();
    uart.write(0, thr, 'A');
    uart.write(0, thr, 'B');
    uart.runEvent(frame - 1);  // not yet due: nothing happens
    EXPECT_EQ(uart.read(0, lsr), 0x00);
    uart.runEvent(frame + 777);
    EXPECT_EQ(line.take(), (Events{"0 tx 41", std::to_string(frame) + " tx 42"}));
    EXPECT_EQ(uart.nextEventTime(), 2 * frame);
}

// Tells apart interruptOutput(), which shows the UART's own request, and pin, which follows it
// only while OUT2 is on.
TEST_F(UartTest, InterruptPinFollowsTheRegistersGatedByOut2) {
    uart.write(0, ier, enables::receivedData);
    uart.receive(0, 'A', 0);
    EXPECT_TRUE(uart.interruptOutput());
    EXPECT_FALSE(pin) << "OUT2 is off";
    uart.write(0, mcr, out2);
    EXPECT_TRUE(pin);
    uart.read(0, rbr);
    EXPECT_FALSE(uart.interruptOutput());
    EXPECT_FALSE(pin);
    uart.receive(0, 'B', 0);
    EXPECT_TRUE(pin);
    // Turning OUT2 off lowers the pin while 'B' is still unread, and turning it on again raises it
    // without a new byte: the pin follows a level, not the moment of arrival.
    uart.write(0, mcr, dtr | rts);
    EXPECT_FALSE(pin);
    uart.write(0, mcr, dtr | rts | out2);
    EXPECT_TRUE(pin);
    uart.write(0, ier, 0x00);
    EXPECT_FALSE(pin);

    // 'B' is still waiting, but its source is no longer enabled, so the pin now depends on the
    // modem status change alone.
    uart.write(0, ier, enables::modemStatus);
    uart.setModemInputs({.dsr = false});
    EXPECT_TRUE(pin);
    uart.read(0, msr);
    EXPECT_FALSE(pin);
}

// In loop-back the byte still takes a full frame time and reaches the UART's own receiver when
// runEvent ends the frame. OUT2 is off here, so the test looks at interruptOutput() rather than
// the pin.
TEST_F(UartTest, LoopBackSendsToItsOwnReceiverAndNotToTheLine) {
    constexpr Ticks frame = 10 * ticksPerSecond / 9600;
    setLineMode(uart, 0, 12, pc::lcr::eightDataBits);
    uart.write(0, ier, enables::receivedData);
    uart.write(0, mcr, loopBack);
    line.take();
    uart.write(100, thr, 'Z');
    EXPECT_EQ(uart.read(100, lsr), holdingEmpty);
    EXPECT_FALSE(uart.interruptOutput());
    uart.runEvent(100 + frame);
    EXPECT_TRUE(uart.interruptOutput());
    // Read before rbr, because taking the byte clears dataReady.
    EXPECT_EQ(uart.read(0, lsr), dataReady | holdingEmpty | transmitterEmpty);
    EXPECT_EQ(uart.read(0, rbr), 'Z');
    EXPECT_EQ(line.take(), Events{});
}

// ---------------------------------------------------------------- what the line is told

TEST_F(UartTest, SettingsReportedWhenTheLatchClosesOnNewSettingsOnly) {
    // The divisor is written in two halves, so the line is told nothing until the latch closes. It
    // then gets one event with the complete mode.
    uart.write(10, lcr, pc::lcr::dlab);
    uart.write(10, dll, 0x00);
    uart.write(10, dlm, 0x0A);
    EXPECT_EQ(line.take(), Events{}) << "nothing while the latch is open";
    uart.write(20, lcr, 0x04);
    EXPECT_EQ(line.take(), (Events{"20 settings 2560 5N1.5"}));

    setLineMode(uart, 30, 2560, 0x04);  // the same mode again
    uart.write(30, lcr, 0x04);
    EXPECT_EQ(line.take(), Events{});

    setLineMode(uart, 40, 1556, 0x04);
    EXPECT_EQ(line.take(), (Events{"40 settings 1556 5N1.5"}));
    // With the latch closed, a new frame format counts as a change at once and keeps the divisor
    // set earlier.
    uart.write(50, lcr, 0x3E);
    EXPECT_EQ(line.take(), (Events{"50 settings 1556 7S2"}));

    // The break bit isn't part of the line settings: the frame is unchanged, so the line gets a
    // break event and no settings event.
    uart.write(60, lcr, pc::lcr::breakControl | 0x3E);
    EXPECT_EQ(line.take(), (Events{"60 break on"}));
    uart.write(70, lcr, 0x3E);
    EXPECT_EQ(line.take(), (Events{"70 break off"}));
}

TEST_F(UartTest, DtrAndRtsReportedOnEachChangeAndOffInLoopBack) {
    uart.write(1, mcr, dtr);
    uart.write(2, mcr, dtr | rts);
    uart.write(3, mcr, dtr | rts | out1 | out2);
    EXPECT_EQ(line.take(), (Events{"1 dtr on", "2 rts on"}));
    // Both outputs go off in one write, and the test doesn't rely on which is reported first.
    uart.write(4, mcr, dtr | rts | out1 | out2 | loopBack);
    EXPECT_EQ(line.takeSorted(), (Events{"4 dtr off", "4 rts off"}));
    // Leaves loop-back with RTS alone, so DTR, already reported off, gives no event.
    uart.write(5, mcr, rts);
    uart.write(6, mcr, 0x00);
    EXPECT_EQ(line.take(), (Events{"5 rts on", "6 rts off"}));
}

// In loop-back the chip holds its serial output at mark, so a break set in LCR must not reach
// the line, and comes back when loop-back ends.
TEST_F(UartTest, BreakHeldOffTheLineInLoopBack) {
    uart.write(1, lcr, pc::lcr::breakControl | pc::lcr::eightDataBits);
    line.take();
    uart.write(2, mcr, loopBack);
    EXPECT_EQ(line.take(), (Events{"2 break off"}));
    uart.write(3, mcr, 0x00);
    EXPECT_EQ(line.take(), (Events{"3 break on"}));
}

// Releasing reports off for each output that was on. A second release finds nothing left to change
// and is silent.
TEST_F(UartTest, ReleaseLineTurnsEveryOutputOff) {
    uart.write(1, mcr, dtr | rts | out2);
    uart.write(1, lcr, pc::lcr::breakControl | pc::lcr::eightDataBits);
    line.take();
    uart.releaseLine(500);
    EXPECT_EQ(line.takeSorted(), (Events{"500 break off", "500 dtr off", "500 rts off"}));
    uart.releaseLine(600);
    EXPECT_EQ(line.take(), Events{});
}

}  // namespace
