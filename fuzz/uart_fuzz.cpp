// The 8250 on its bus: the input decodes into register reads and writes, characters and
// modem lines from the line, a line that holds the transmitter up, and steps of the clock.
// After every step the interrupt pin is the chip's pending interrupt gated by OUT2 outside
// loop-back; every read agrees with the registers' rules, TEMT implies THRE, and a received
// byte is never lost without the overrun bit at the next LSR read.
#include <fuzzer/FuzzedDataProvider.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "pc/uart.h"

namespace {

using namespace pc;

// The far side of the serial line as the chip sees it. It keeps the characters the chip starts to
// send and the last level of each output, so the loop below can compare them with the registers
// after each step.
class RecordingLine : public SerialLine {
  public:
    void transmitStarted(Ticks, std::uint8_t character, const LineSettings&) override {
        sent.push_back(character);
    }
    void rtsChanged(Ticks, bool on) override { rts = on; }
    void dtrChanged(Ticks, bool on) override { dtr = on; }
    void breakChanged(Ticks, bool on) override { breakOn = on; }
    // While idle is false the chip is told that the transmitter may not start; action 4 below
    // flips it.
    bool transmitterIdle(Ticks) override { return idle; }

    std::vector<std::uint8_t> sent;
    bool rts = false, dtr = false, breakOn = false, idle = true;
};

// What the fuzzer knows of the receiver without looking inside the chip.
struct ReceiverModel {
    bool dataWaiting = false;  // a byte latched and RBR not read since
    bool byteLost = false;     // a byte was overwritten; the next LSR read must say so
    // True when last holds a byte the fuzzer itself supplied, and only then is an RBR read
    // compared with it.
    bool lastFromLine = false;
    std::uint8_t last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    bool pin = false;
    Uart uart([&pin](bool level) { pin = level; });
    RecordingLine line;
    uart.attach(&line);
    Ticks now = 0;
    ReceiverModel rx;
    std::uint8_t scratch = 0;
    // Counts loop-back writes and writes over a character still waiting too, so it is an upper
    // bound for line.sent, not an equal.
    std::size_t written = 0;  // characters written to THR outside the divisor latch
    std::uint64_t latched = 0;

    // Run after each action that may latch a character. It compares the chip's running count with
    // the last one seen, so one action may latch at most one character.
    const auto noteLatches = [&](bool fromLine, std::uint8_t byte) {
        const std::uint64_t count = uart.receivedCharacters();
        if (count == latched) return;
        FUZZ_CHECK(count == latched + 1);
        latched = count;
        // Must come before dataWaiting is set, or the first byte into an empty receiver would
        // count as an overwrite. Two latches with no RBR read between them set byteLost.
        if (rx.dataWaiting) rx.byteLost = true;
        rx.dataWaiting = true;
        rx.lastFromLine = fromLine;
        rx.last = byte;
    };

    while (in.remaining_bytes() > 0) {
        // The loop-back and DLAB bits are taken before the action, because they decide how it is
        // decoded and the action itself may change them.
        const std::uint8_t mcrBefore = uart.modemControl();
        const bool loop = mcrBefore & mcr::loopBack;
        const bool dlab = uart.lineControl() & lcr::dlab;
        // Values 5 and 6 both reach the default case, so the clock step gets two of the seven
        // choices.
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: {
                const auto offset = in.ConsumeIntegralInRange<std::uint16_t>(0, 7);
                const auto value = in.ConsumeIntegral<std::uint8_t>();
                uart.write(now, offset, value);
                if (offset == uartRegister::scr) scratch = value;
                if (offset == uartRegister::thr && !dlab) ++written;
                // The MCR has five working bits: FFh written reads back as 1Fh.
                if (offset == uartRegister::mcr) FUZZ_CHECK(uart.modemControl() == (value & 0x1F));
                if (offset == uartRegister::lcr) FUZZ_CHECK(uart.lineControl() == value);
                break;
            }
            case 1: {
                const auto offset = in.ConsumeIntegralInRange<std::uint16_t>(0, 7);
                // Taken before the read, because reading the IIR can itself clear a transmitter
                // interrupt.
                const bool pendingBefore = uart.interruptOutput();
                const std::uint8_t value = uart.read(now, offset);
                switch (offset) {
                    case uartRegister::rbr:
                        // With DLAB set this offset is the low divisor byte; the break leaves a
                        // waiting character waiting.
                        if (dlab) {
                            FUZZ_CHECK(value == (uart.divisor() & 0xFF));
                            break;
                        }
                        if (rx.dataWaiting && rx.lastFromLine) FUZZ_CHECK(value == rx.last);
                        rx.dataWaiting = false;
                        break;
                    case uartRegister::ier:
                        FUZZ_CHECK(value == (dlab ? uart.divisor() >> 8 : uart.interruptEnable()));
                        FUZZ_CHECK(dlab || (value & 0xF0) == 0);
                        break;
                    case uartRegister::iir:
                        // 6 is line status, 4 received data, 2 holding register empty, 0 modem
                        // status and 1 nothing pending.
                        FUZZ_CHECK(value == 1 || value == 6 || value == 4 || value == 2 ||
                                   value == 0);
                        // Bit 0 of the IIR is inverted: it is 1 when nothing is pending, hence the
                        // negation.
                        FUZZ_CHECK(!(value & iir::noInterruptPending) == pendingBefore);
                        break;
                    case uartRegister::lsr:
                        FUZZ_CHECK(!(value & lsr::transmitterEmpty) || (value & lsr::holdingEmpty));
                        FUZZ_CHECK(!(value & 0x80));
                        FUZZ_CHECK(bool(value & lsr::dataReady) == rx.dataWaiting);
                        if (rx.byteLost) FUZZ_CHECK(value & lsr::overrun);
                        // Reading the LSR clears the overrun bit, so the model forgets the loss as
                        // well. The waiting byte stays, since only an RBR read takes it.
                        rx.byteLost = false;
                        break;
                    case uartRegister::mcr:
                        FUZZ_CHECK(value == uart.modemControl() && (value & 0xE0) == 0);
                        break;
                    case uartRegister::scr:
                        FUZZ_CHECK(value == scratch);
                        break;
                    default:
                        break;
                }
                break;
            }
            case 2: {
                const auto byte = in.ConsumeIntegral<std::uint8_t>();
                // The mask keeps the input from forging data-ready or transmitter bits. Overrun
                // may arrive from the line too, so the LSR check asks for the bit after a loss but
                // does not forbid it otherwise.
                const auto errors = static_cast<std::uint8_t>(
                    in.ConsumeIntegral<std::uint8_t>() &
                    (lsr::parityError | lsr::framingError | lsr::breakInterrupt | lsr::overrun));
                uart.receive(now, byte, errors);
                // In loop-back the receiver is cut off from the line, so the count must stand
                // still and noteLatches then returns at once.
                if (loop) FUZZ_CHECK(uart.receivedCharacters() == latched);
                noteLatches(true, byte);
                break;
            }
            case 3: {
                const auto bits = in.ConsumeIntegral<std::uint8_t>();
                uart.setModemInputs(
                    {bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)});
                break;
            }
            case 4:
                line.idle = !line.idle;
                break;
            default: {
                // A step of up to about a frame at 45 baud; due events run in order.
                const Ticks step =
                    static_cast<Ticks>(in.ConsumeIntegralInRange<std::uint32_t>(1, 1u << 16)) *
                    ticksPerMicrosecond * 3;
                // A step is 3 to 196,608 microseconds (65536 x 3).
                const Ticks end = now + step;
                // The next time is asked for again after each event, since running one may
                // schedule another. Events due exactly at the end still run.
                while (uart.nextEventTime() <= end) {
                    const Ticks at = uart.nextEventTime();
                    FUZZ_CHECK(at >= now);
                    now = at;
                    uart.runEvent(now);
                    // A character latched by a clock event came round the loop-back; its value is
                    // not tracked, so 0 is only a filler.
                    noteLatches(false, 0);
                }
                now = end;
                break;
            }
        }
        // Read afresh, since the action may have written the MCR. With 1Bh (DTR, RTS, OUT2 and
        // loop-back) the pin must be low and the line must see both outputs off.
        const std::uint8_t m = uart.modemControl();
        const bool loopNow = m & mcr::loopBack;
        FUZZ_CHECK(pin == (uart.interruptOutput() && (m & mcr::out2) && !loopNow));
        FUZZ_CHECK(line.rts == (!loopNow && (m & mcr::rts)));
        FUZZ_CHECK(line.dtr == (!loopNow && (m & mcr::dtr)));
        FUZZ_CHECK(line.breakOn == (!loopNow && (uart.lineControl() & lcr::breakControl)));
        FUZZ_CHECK(line.sent.size() <= written);
        // The input can write any divisor, zero included, and the frame must still take time, or
        // the event loop above might not advance.
        FUZZ_CHECK(uart.settings().frameTicks() > 0);
    }
    // Whatever the registers hold by now, letting go of the line must drop all three outputs.
    uart.releaseLine(now);
    FUZZ_CHECK(!line.rts && !line.dtr && !line.breakOn);
    return 0;
}
