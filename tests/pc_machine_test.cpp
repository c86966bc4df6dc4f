/*
 * Runs small programs, given as lambdas to Machine::run, on a simulated PC and checks its
 * interrupts, ports, clock, DOS and BIOS services. What a lambda calls on the machine advances the
 * clock, and due events and pending interrupts are taken inside those calls, not between them.
 * IrqProbe, probeHandler and installProbe record what an IRQ4 handler sees, Timeline injects
 * actions at chosen times, and RecordingLine logs what the UART sends. Probes, timelines and lines
 * are handed over by address, so they must outlive the run. The value that run returns tells how
 * the program ended.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/uart_registers.h"

namespace {

using pc::FarPointer;
using pc::Key;
using pc::Machine;
using pc::Ticks;
using pc::ticksPerSecond;
using RunEnd = pc::Machine::RunEnd;

// The first two ports change meaning with the DLAB bit of the line control register: while it is
// set they hold the low and high bytes of the baud rate divisor instead of data and interrupt
// enables.
constexpr std::uint16_t com1Data = Machine::com1Base + pc::uartRegister::rbr,
                        com1Ier = Machine::com1Base + pc::uartRegister::ier,
                        com1Lcr = Machine::com1Base + pc::uartRegister::lcr,
                        com1Mcr = Machine::com1Base + pc::uartRegister::mcr,
                        com1Lsr = Machine::com1Base + pc::uartRegister::lsr;
// Both bits set means that no character is waiting and none is still being shifted out. The
// holding bit alone can be set while a character is on the wire.
constexpr std::uint8_t bothEmpty = pc::lsr::holdingEmpty | pc::lsr::transmitterEmpty;
// Bit 4, 1 << 4, stands for IRQ4 in the PIC's mask and in-service registers alike. In the mask a
// clear bit lets the line through.
constexpr std::uint8_t irq4MaskBit = 0x10;
constexpr Ticks microsecond = pc::ticksPerMicrosecond;
// Character 0 marks a key without a character code, so DOS delivers it in two reads: 00h, then the
// scan code 3Bh.
constexpr Key f1{0x00, 0x3B};

// Actions at given machine times, as a scenario or a device on the line would do them.
class Timeline : public pc::EventSource {
  public:
    // The time is absolute, not a delay from now. Actions may be added in any order, also while
    // the machine runs, and those with equal times run in the order they were added.
    void at(Ticks when, std::function<void(Machine&)> action) {
        events_.emplace(when, std::move(action));
    }
    // The map is sorted by time, so its first entry is the earliest. Returning pc::never when it
    // is empty tells the machine that nothing more will come from here, which lets an idle wait
    // end.
    Ticks nextEventTime() const override {
        return events_.empty() ? pc::never : events_.begin()->first;
    }
    // Needs at least one event in the map, so it may be called only when nextEventTime is not
    // pc::never.
    void runEvent(Machine& machine) override {
        // The event leaves the map before its action runs, so the action can add further events
        // and this one cannot be picked again.
        auto event = events_.extract(events_.begin());
        event.mapped()(machine);
    }

  private:
    std::multimap<Ticks, std::function<void(Machine&)>> events_;
};

// What an IRQ4 handler saw: it reads the received byte and, unless told not to, ends the
// interrupt at the PIC.
struct IrqProbe {
    // Null until installProbe or the test sets it; the handler dereferences it without a check.
    Machine* machine = nullptr;
    // When false, IRQ4 stays in service after the handler returns, until the program itself writes
    // the end of interrupt.
    bool endInterrupt = true;
    // This and the next two vectors grow together, one entry per interrupt, so the same index in
    // each describes the same interrupt.
    std::vector<Ticks> times;
    std::vector<std::uint8_t> bytes;
    std::vector<bool> flags;
};

// The context is the IrqProbe that was passed to loadRoutine along with this function, which lets
// several probes share one handler.
void probeHandler(void* context) {
    auto& probe = *static_cast<IrqProbe*>(context);
    Machine& m = *probe.machine;
    // Time and flag are taken before the port read, because that read is itself a service and
    // costs time.
    probe.times.push_back(m.now());
    probe.flags.push_back(m.interruptFlag());
    // Reading the data register also takes the byte out of the UART, which drops its request so
    // that a later byte can raise a new edge at the PIC.
    probe.bytes.push_back(m.in(com1Data));
    if (probe.endInterrupt) m.out(0x20, 0x20);
}

// Vector 0Ch to the probe, IRQ4 unmasked, OUT2 on, the received-data interrupt enabled.
void installProbe(Machine& m, IrqProbe& probe) {
    probe.machine = &m;
    // The vector is set before the line is opened, so no IRQ4 can reach the previous handler in
    // between.
    m.dos().setVector(0x0C, m.loadRoutine(probeHandler, &probe));
    // Read, clear one bit, write back: the other lines keep their masks. A mask of FFh, for
    // example, would become EFh.
    m.out(0x21, static_cast<std::uint8_t>(m.in(0x21) & ~irq4MaskBit));
    // On the PC, OUT2 gates the UART's interrupt output onto the bus; without it the PIC sees no
    // request however the enables are set.
    m.out(com1Mcr, pc::mcr::out2);
    m.out(com1Ier, pc::ier::receivedData);
}

// Puts the byte straight into the UART without a service call, so the interrupt stays pending
// until the program's next call. The machine must have its UART fitted, since uart() is null
// otherwise.
void receive(Machine& m, std::uint8_t character) {
    m.uart()->receive(m.now(), character, 0);
}

// ---------------------------------------------------------------- interrupts

TEST(MachineInterrupts, TakenAtServiceBoundariesWithTheFlagSetAndClearedInside) {
    Machine machine;
    IrqProbe probe;
    const auto end = machine.run([&](Machine& m) {
        installProbe(m, probe);
        // With the flag clear, the port read, the spin and the BIOS call below would each deliver
        // the interrupt if they ignored it.
        m.cli();
        receive(m, 'A');
        m.in(com1Lsr);
        m.spin(100);
        m.biosVideo().getMode();
        EXPECT_TRUE(probe.bytes.empty()) << "interrupts are disabled";
        m.sti();
        // ASSERT rather than EXPECT, because the next line indexes flags[0]. A failure returns
        // from the lambda only, and the checks after run still execute.
        ASSERT_EQ(probe.bytes, std::vector<std::uint8_t>{'A'}) << "STI lets the pending one in";
        EXPECT_FALSE(probe.flags[0]) << "the flag is clear in the handler";
        EXPECT_TRUE(m.interruptFlag()) << "and set again by its return";
        receive(m, 'B');
        EXPECT_EQ(probe.bytes.size(), 1u) << "no boundary yet";
        m.in(com1Lsr);
        EXPECT_EQ(probe.bytes.size(), 2u);
    });
    EXPECT_EQ(end, RunEnd::programEnded);
}

// Every service is a boundary at which a pending interrupt is taken.
TEST(MachineInterrupts, EveryServiceCallIsABoundary) {
    // Each entry is a label for the failure trace and one call. The arguments are chosen so that
    // the call returns and leaves IRQ4 alone: 3FFh is the UART's scratch register, and vector 60h
    // is not the probe's.
    const std::pair<const char*, std::function<void(Machine&)>> services[] = {
        {"in", [](Machine& m) { m.in(0x61); }},
        {"out", [](Machine& m) { m.out(0x3FF, 0); }},
        {"spin", [](Machine& m) { m.spin(1); }},
        {"sti", [](Machine& m) { m.sti(); }},
        {"biosVideo getMode", [](Machine& m) { m.biosVideo().getMode(); }},
        {"biosVideo setCursor", [](Machine& m) { m.biosVideo().setCursor(0, 1, 1); }},
        {"biosVideo getCursor", [](Machine& m) { m.biosVideo().getCursor(0); }},
        {"biosVideo scrollUp", [](Machine& m) { m.biosVideo().scrollUp(1, 7, 0, 0, 1, 1); }},
        {"biosVideo writeCharAttr", [](Machine& m) { m.biosVideo().writeCharAttr('x', 7, 0, 1); }},
        {"dos printString", [](Machine& m) { m.dos().printString("x$"); }},
        {"dos inputStatus", [](Machine& m) { m.dos().inputStatus(); }},
        {"dos readNoEcho",
         [](Machine& m) {
             // Without a key in the buffer the read would wait, and with no event due the run
             // would end idle instead of returning.
             m.keyboard().press({'k', 0x25});
             m.dos().readNoEcho();
         }},
        {"dos setVector", [](Machine& m) { m.dos().setVector(0x60, {}); }},
        {"dos getVector", [](Machine& m) { m.dos().getVector(0x60); }},
    };
    for (const auto& [name, call] : services) {
        SCOPED_TRACE(name);
        const auto& service = call;  // a lambda cannot capture a structured binding in clang 14
        // A fresh machine and probe for each service, so the one byte counted below can come only
        // from this call.
        Machine machine;
        IrqProbe probe;
        machine.run([&](Machine& m) {
            installProbe(m, probe);
            // The byte is pending when the service starts, as receive is no boundary. The count is
            // checked before another service runs, so a boundary in a later call cannot hide a
            // missing one here.
            receive(m, 'A');
            service(m);
            EXPECT_EQ(probe.bytes.size(), 1u);
        });
    }
}

TEST(MachineInterrupts, SecondIrq4WaitsForTheEndOfInterrupt) {
    Machine machine;
    IrqProbe probe;
    // The handler still reads 'A', which frees the UART to request again for 'B'; what holds the
    // second interrupt back is the PIC alone.
    probe.endInterrupt = false;
    machine.run([&](Machine& m) {
        installProbe(m, probe);
        receive(m, 'A');
        m.in(com1Lsr);
        ASSERT_EQ(probe.bytes.size(), 1u);
        receive(m, 'B');
        m.in(com1Lsr);
        m.spin(1000);
        EXPECT_EQ(probe.bytes.size(), 1u) << "IRQ4 is still in service";
        EXPECT_EQ(m.pic().inService(), 0x10);
        // The program ends the first interrupt itself. This write is a boundary too, so the
        // handler for 'B' has run before the call returns and the next line can check for both
        // bytes.
        m.out(0x20, 0x20);
        EXPECT_EQ(probe.bytes, (std::vector<std::uint8_t>{'A', 'B'}));
    });
}

TEST(MachineInterrupts, UnchangedVectorGoesToTheBiosWhichEndsTheInterrupt) {
    Machine machine;
    machine.run([&](Machine& m) {
        // The same set-up as installProbe but without its vector, so that 0Ch still points to the
        // handler the machine started with.
        m.out(0x21, static_cast<std::uint8_t>(m.in(0x21) & ~irq4MaskBit));
        m.out(com1Mcr, pc::mcr::out2);
        m.out(com1Ier, pc::ier::receivedData);
        receive(m, 'A');
        m.in(com1Lsr);
        // Zero here means the default handler sent the end of interrupt; otherwise bit 4 would
        // stay set and block later IRQ4s.
        EXPECT_EQ(m.pic().inService(), 0x00);
        EXPECT_EQ(m.in(com1Data), 'A') << "the BIOS leaves the byte alone";
    });
}

// Delivery and DOS 35h both read the table in memory: a vector poked there takes effect.
TEST(MachineInterrupts, DeliveryAndDosReadTheVectorThatMemoryHolds) {
    Machine machine;
    IrqProbe installed, poked;
    machine.run([&](Machine& m) {
        installProbe(m, installed);
        // Set by hand, because installProbe would also store the vector through DOS, and this test
        // has to write it in memory directly.
        poked.machine = &m;
        const FarPointer pokedAt = m.loadRoutine(probeHandler, &poked);
        // Entry 0Ch starts at 0Ch * 4 = 30h: the offset word at 0000:0030, the segment word at
        // 0000:0032. The probes have different routines, so the one that collects the byte shows
        // which vector was used.
        m.memory().setWord({0x0000, 0x0C * 4}, pokedAt.offset);
        m.memory().setWord({0x0000, 0x0C * 4 + 2}, pokedAt.segment);
        EXPECT_EQ(m.dos().getVector(0x0C), pokedAt);
        receive(m, 'A');
        m.in(com1Lsr);
    });
    EXPECT_TRUE(installed.bytes.empty());
    EXPECT_EQ(poked.bytes, std::vector<std::uint8_t>{'A'});
}

TEST(MachineInterrupts, VectorWithoutCodeStopsTheMachineWithAFault) {
    Machine machine;
    bool ranOn = false;
    const auto end = machine.run([&](Machine& m) {
        // No routine was loaded at 2000:0040, so delivery finds nothing to run there.
        m.dos().setVector(0x0C, {0x2000, 0x0040});
        m.out(0x21, static_cast<std::uint8_t>(m.in(0x21) & ~irq4MaskBit));
        m.out(com1Mcr, pc::mcr::out2);
        m.out(com1Ier, pc::ier::receivedData);
        receive(m, 'A');
        // The boundary that takes the interrupt. The fault ends the run inside this call, so the
        // lambda does not get to the next line.
        m.in(com1Lsr);
        ranOn = true;
    });
    EXPECT_EQ(end, RunEnd::fault);
    EXPECT_FALSE(ranOn);
    EXPECT_NE(machine.faultMessage().find("0Ch"), std::string::npos) << machine.faultMessage();
}

// ---------------------------------------------------------------- memory and ports

TEST(MachineDos, SetVectorWritesTheTableThatGetVectorReads) {
    Machine machine;
    machine.run([&](Machine& m) {
        // The neighbouring entry is saved first to show that writing 0Ch does not spill into the
        // four bytes below it.
        const FarPointer before0B = m.dos().getVector(0x0B);
        const FarPointer handler = m.loadRoutine([](void*) {}, nullptr);
        m.dos().setVector(0x0C, handler);
        EXPECT_EQ(m.dos().getVector(0x0C), handler);
        EXPECT_EQ(m.peekWord(0, 0x30), handler.offset);
        EXPECT_EQ(m.peekWord(0, 0x32), handler.segment);
        EXPECT_EQ(m.dos().getVector(0x0B), before0B);
        // A null vector is stored as given and reads back as 0000:0000; it does not bring back the
        // previous handler.
        m.dos().setVector(0x0C, {});
        EXPECT_EQ(m.dos().getVector(0x0C), FarPointer{});
    });
}

TEST(MachineBus, Com1IsInTheBiosDataAreaOnlyWhenFitted) {
    Machine with;
    // Checked before run: the constructor already puts the port base into the first word of
    // segment 40h, where programs look for COM1.
    EXPECT_EQ(with.peekWord(0x40, 0), 0x03F8);
    ASSERT_NE(with.uart(), nullptr);
    with.run([](Machine& m) {
        m.out(0x3FF, 0x5A);
        EXPECT_EQ(m.in(0x3FF), 0x5A) << "the scratch register answers at 3FFh";
    });

    Machine without({.com1 = false});
    EXPECT_EQ(without.peekWord(0x40, 0), 0);
    EXPECT_EQ(without.uart(), nullptr);
    without.run([](Machine& m) {
        for (std::uint16_t port = 0x3F8; port < 0x400; ++port) {
            // Writing 00h first shows that the FFh read back is the value of an unanswered port
            // and not a byte that some device kept.
            m.out(port, 0x00);
            EXPECT_EQ(m.in(port), 0xFF) << std::hex << port;
        }
    });
}

TEST(MachineBus, UnmappedPortsReadFFAndIgnoreWrites) {
    Machine machine;
    machine.run([](Machine& m) {
        // Several of these border on or resemble real ranges: 3F7h and 400h lie on either side of
        // COM1, and 2F8h has the same low byte as its base.
        for (const std::uint16_t port : {0x0000, 0x0060, 0x0278, 0x02F8, 0x03F7, 0x0400, 0xFFFF}) {
            m.out(port, 0x12);
            EXPECT_EQ(m.in(port), 0xFF) << std::hex << port;
        }
        // The program never wrote this register, so it must still hold its starting value; a 12h
        // that had strayed into it would show here.
        EXPECT_EQ(m.in(com1Lcr), pc::lcr::eightDataBits)
            << "the UART's registers kept their values";
    });
}

// ---------------------------------------------------------------- time

TEST(MachineTime, CountedLoopCostsSeventeenCyclesAnIterationAt4_77MHz) {
    // Both checks fail at compile time. The second is cross-multiplied to stay in whole numbers,
    // so it holds only if a CPU cycle is an exact number of ticks and not a rounded one.
    static_assert(pc::cyclesPerSpinIteration == 17);
    // 14318181.8 Hz / 3 = 315 MHz / 66
    static_assert(pc::ticksPerCpuCycle * 315'000'000 == ticksPerSecond * 66);
    struct Case {
        std::uint32_t iterations;
        Ticks ticks;
        double seconds;
    };
    // The seconds check the tick constants against real time: 16000 * 17 = 272000 cycles, and at
    // about 4.7727 MHz that is 0.05699 s.
    const Case cases[] = {
        {16000, 16000 * 17 * pc::ticksPerCpuCycle, 0.05699},
        {65536, 65536 * 17 * pc::ticksPerCpuCycle, 0.2334},
    };
    for (const auto& c : cases) {
        Machine machine;
        machine.run([&](Machine& m) {
            const Ticks start = m.now();
            m.spin(c.iterations);
            EXPECT_EQ(m.now() - start, c.ticks) << c.iterations;
            EXPECT_NEAR(static_cast<double>(m.now() - start) / ticksPerSecond, c.seconds, 5e-5);
        });
    }
}

TEST(MachineTime, EventsInsideASpinRunAtTheirOwnTimes) {
    constexpr Ticks spinTicks = 10000 * 17 * pc::ticksPerCpuCycle;
    Machine machine;
    Timeline timeline;
    std::vector<Ticks> seen;
    // The last two times probe the edge: an event on the spin's final tick still runs within it,
    // while one a single tick later stays queued. The program starts at time zero, so these
    // absolute times are also offsets into the spin.
    for (const Ticks t : {Ticks{1000}, Ticks{500'000}, spinTicks, spinTicks + 1})
        timeline.at(t, [&seen](Machine& m) { seen.push_back(m.now()); });
    machine.addEventSource(&timeline);
    machine.run([&](Machine& m) {
        m.spin(10000);
        EXPECT_EQ(m.now(), spinTicks);
        EXPECT_EQ(seen, (std::vector<Ticks>{1000, 500'000, spinTicks}));
    });
}

TEST(MachineTime, InterruptInsideASpinIsServedAtItsEventAndLengthensTheLoop) {
    constexpr Ticks spinTicks = 10000 * 17 * pc::ticksPerCpuCycle;
    Machine machine;
    Timeline timeline;
    IrqProbe probe;
    Ticks arrival = 0;
    machine.addEventSource(&timeline);
    machine.run([&](Machine& m) {
        installProbe(m, probe);
        // Taken after installProbe, whose port and DOS calls have already moved the clock.
        arrival = m.now() + 1'000'000;
        // Added while the program runs and after the source was registered, so the machine has to
        // ask for the next event time afresh.
        timeline.at(arrival, [](Machine& mm) { receive(mm, 'A'); });
        const Ticks start = m.now();
        m.spin(10000);
        ASSERT_EQ(probe.times.size(), 1u);
        EXPECT_GE(probe.times[0], arrival);
        EXPECT_LT(probe.times[0], arrival + 100 * microsecond);
        // The loop still executes its full 10000 iterations, so an interrupt may delay its end but
        // not replace part of it.
        EXPECT_GT(m.now(), start + spinTicks) << "the handler's time comes on top of the loop's";
        EXPECT_LT(m.now(), start + spinTicks + 200 * microsecond);
    });
}

// The UART's own events fall inside a spin too: the waiting byte starts when the first has left.
class RecordingLine : public pc::SerialLine {
  public:
    // Start time and character, in the order in which the characters began to leave the UART.
    std::vector<std::pair<Ticks, std::uint8_t>> sent;
    void transmitStarted(Ticks at, std::uint8_t character, const pc::LineSettings&) override {
        sent.emplace_back(at, character);
    }
};

TEST(MachineTime, CharactersLeaveTheUartAtTheirTimesDuringASpin) {
    Machine machine;
    RecordingLine line;
    machine.attachLine(&line);
    machine.run([](Machine& m) {
        // While DLAB is set, the next two writes load the divisor: 12 in the low byte and 0 in the
        // high one, and 115200 / 12 = 9600. It must be cleared again before 'A', or the letter
        // would go into the divisor.
        m.out(com1Lcr, pc::lcr::dlab | pc::lcr::eightDataBits);
        m.out(com1Data, 12);  // 9600 baud
        m.out(com1Ier, 0);
        m.out(com1Lcr, pc::lcr::eightDataBits);
        m.out(com1Data, 'A');
        m.out(com1Data, 'B');
        // 'A' has moved on to the shift register and 'B' fills the holding register, so neither is
        // empty.
        EXPECT_EQ(m.in(com1Lsr)&bothEmpty, 0x00);
        // 1000 * 17 cycles last about 3.56 ms, longer than the two characters at about 1.04 ms
        // each.
        m.spin(1000);
        EXPECT_EQ(m.in(com1Lsr)&bothEmpty, bothEmpty);
    });
    ASSERT_EQ(line.sent.size(), 2u);
    // A character takes ten bit times: a start bit, eight data bits and a stop bit. 'B' follows
    // 'A' without a gap.
    EXPECT_EQ(line.sent[1].first - line.sent[0].first, 10 * ticksPerSecond / 9600);
    EXPECT_EQ(line.sent[1].second, 'B');
}

// If a call were free, a loop that only polls would leave the clock standing. Port 300h has no
// device, yet access to it is charged as well.
TEST(MachineTime, ServiceCallsCostALittleTime) {
    const std::pair<const char*, std::function<void(Machine&)>> services[] = {
        {"in", [](Machine& m) { m.in(0x300); }},
        {"out", [](Machine& m) { m.out(0x300, 0); }},
        {"dos inputStatus", [](Machine& m) { m.dos().inputStatus(); }},
        {"biosVideo getCursor", [](Machine& m) { m.biosVideo().getCursor(0); }},
    };
    for (const auto& [name, call] : services) {
        SCOPED_TRACE(name);
        const auto& service = call;  // a lambda cannot capture a structured binding in clang 14
        Machine machine;
        machine.run([&](Machine& m) {
            const Ticks start = m.now();
            service(m);
            EXPECT_GT(m.now(), start);
            EXPECT_LT(m.now(), start + 100 * microsecond);
        });
    }
}

TEST(MachineTime, PollingWithNothingToComeEndsIdleAtOnce) {
    Machine machine;
    int polls = 0;
    const auto end = machine.run([&](Machine& m) {
        // The loop has no way out of its own, as no key will come and no event is due. The machine
        // ends the run from within inputStatus.
        while (m.dos().inputStatus() == 0)
            ++polls;
    });
    EXPECT_EQ(end, RunEnd::idleForever);
    // The limit leaves room for a few polls before the machine concludes that the program is only
    // waiting.
    EXPECT_LE(polls, 5);
    EXPECT_LT(machine.now(), 1000 * microsecond);
}

TEST(MachineTime, PollingSkipsToTheNextEvent) {
    Machine machine;
    Timeline timeline;
    timeline.at(5 * ticksPerSecond, [](Machine& m) { receive(m, 'r'); });
    timeline.at(10 * ticksPerSecond, [](Machine& m) { m.keyboard().press({'k', 0x25}); });
    machine.addEventSource(&timeline);
    int linePolls = 0, keyPolls = 0;
    const auto end = machine.run([&](Machine& m) {
        // At a few microseconds a poll, five seconds would take a great many rounds; the small
        // limits on both counters below show that the clock jumps to the event instead.
        while (!(m.in(com1Lsr)&pc::lsr::dataReady))
            ++linePolls;
        EXPECT_GE(m.now(), 5 * ticksPerSecond);
        EXPECT_LT(m.now(), 5 * ticksPerSecond + 1000 * microsecond);
        // Reading the byte clears the data-ready bit, and the program then waits in the same way
        // on the keyboard.
        EXPECT_EQ(m.in(com1Data), 'r');
        while (m.dos().inputStatus() == 0)
            ++keyPolls;
        EXPECT_GE(m.now(), 10 * ticksPerSecond);
        EXPECT_LT(m.now(), 10 * ticksPerSecond + 1000 * microsecond);
        EXPECT_EQ(m.dos().readNoEcho(), 'k');
    });
    EXPECT_EQ(end, RunEnd::programEnded);
    EXPECT_LE(linePolls, 5);
    EXPECT_LE(keyPolls, 5);
}

TEST(MachineTime, StopFromAnEventHaltsTheProgramThere) {
    Machine machine;
    Timeline timeline;
    timeline.at(2 * ticksPerSecond, [](Machine& m) { m.stop(); });
    machine.addEventSource(&timeline);
    const auto end = machine.run([](Machine& m) {
        // One spin lasts about 0.057 s, so the two-second mark falls inside the 36th. The exact
        // end time checked below shows that the stop acts in mid-spin and does not wait for the
        // call to return.
        for (;;)
            m.spin(16000);
    });
    EXPECT_EQ(end, RunEnd::stopped);
    EXPECT_EQ(machine.now(), 2 * ticksPerSecond);
}

// ---------------------------------------------------------------- DOS keyboard and text

TEST(MachineDos, ExtendedKeyReadsAsZeroThenItsScanCode) {
    Machine machine;
    machine.keyboard().press(f1);
    machine.keyboard().press({'a', 0x1E});
    machine.run([](Machine& m) {
        EXPECT_EQ(m.dos().inputStatus(), 0xFF);
        EXPECT_EQ(m.dos().readNoEcho(), 0x00);
        EXPECT_EQ(m.dos().inputStatus(), 0xFF) << "the scan code still waits";
        EXPECT_EQ(m.dos().readNoEcho(), 0x3B);
        EXPECT_EQ(m.dos().inputStatus(), 0xFF);
        // readDirect takes from the same buffer as readNoEcho, so the two can be mixed without
        // losing the order of keys.
        EXPECT_EQ(m.dos().readDirect(), 'a');
        EXPECT_EQ(m.dos().inputStatus(), 0x00);
    });
}

TEST(MachineDos, ReadWaitsForTheNextKeyAndEndsIdleWhenNoneWillCome) {
    Machine machine;
    Timeline timeline;
    timeline.at(3 * ticksPerSecond, [](Machine& m) { m.keyboard().press({'z', 0x2C}); });
    machine.addEventSource(&timeline);
    int read = 0;
    const auto end = machine.run([&](Machine& m) {
        EXPECT_EQ(m.dos().readNoEcho(), 'z');
        EXPECT_GE(m.now(), 3 * ticksPerSecond);
        ++read;
        // The timeline is empty by now, so this read cannot be satisfied. It ends the run, and the
        // second increment is not reached.
        m.dos().readNoEcho();
        ++read;
    });
    EXPECT_EQ(end, RunEnd::idleForever);
    EXPECT_EQ(read, 1);
}

TEST(MachineDos, FlushDiscardsTypedKeysAndAPendingScanCodeThenReads) {
    Machine machine;
    Timeline timeline;
    timeline.at(ticksPerSecond, [](Machine& m) { m.keyboard().press({'c', 0x2E}); });
    machine.addEventSource(&timeline);
    machine.keyboard().press(f1);
    machine.keyboard().press({'b', 0x30});
    machine.run([](Machine& m) {
        // Takes only the first half of F1. The scan code 3Bh and the 'b' are now both waiting, and
        // the flush has to drop them.
        EXPECT_EQ(m.dos().readNoEcho(), 0x00);
        // After the flush, function 07h reads as usual: it waits until 'c' is typed at one second.
        EXPECT_EQ(m.dos().flushAndRead(0x07), 'c');
        EXPECT_EQ(m.dos().inputStatus(), 0x00);
    });
}

TEST(MachineDos, PrintStringWritesUpToTheDollarTeletypeFashion) {
    Machine machine;
    machine.run([](Machine& m) {
        m.biosVideo().setCursor(0, 5, 0);
        // A and B land in row 5, the carriage return goes to column 0, the line feed to row 6, and
        // C is written there. The cursor ends one column past it, at row 6, column 1.
        m.dos().printString("AB\r\nC$DE");
        EXPECT_EQ(m.biosVideo().getCursor(0), (pc::CursorPosition{6, 1}));
    });
    const auto& video = machine.video();
    EXPECT_EQ(video.cell(0, 5, 0).character, 'A');
    EXPECT_EQ(video.cell(0, 5, 1).character, 'B');
    EXPECT_EQ(video.cell(0, 5, 2).character, ' ');
    EXPECT_EQ(video.cell(0, 6, 0).character, 'C');
    EXPECT_EQ(video.cell(0, 6, 1).character, ' ') << "nothing after the dollar";
}

TEST(MachineVideo, BiosServicesReachTheScreenWithTheirArguments) {
    Machine machine;
    machine.run([](Machine& m) {
        const pc::VideoMode mode = m.biosVideo().getMode();
        EXPECT_EQ(mode.mode, 3);
        EXPECT_EQ(mode.columns, 80);
        EXPECT_EQ(mode.page, 0);
        m.biosVideo().setCursor(2, 9, 33);
        // Each page has its own cursor: moving the one on page 2 leaves page 0 at the origin.
        EXPECT_EQ(m.biosVideo().getCursor(2), (pc::CursorPosition{9, 33}));
        EXPECT_EQ(m.biosVideo().getCursor(0), (pc::CursorPosition{0, 0}));
        m.biosVideo().setCursor(0, 4, 4);
        // Writes two cells from the cursor at row 4, column 4, without moving it. 0Fh is below 20h
        // but is stored as a character like any other.
        m.biosVideo().writeCharAttr(0x0F, 0x70, 0, 2);
        m.biosVideo().setCursor(0, 3, 4);
        // Scrolls rows 3 to 4 up by one: the two cells move to row 3, and row 4 is filled with
        // blanks in attribute 1Fh. The cursor stays where it was set.
        m.biosVideo().scrollUp(1, 0x1F, 3, 0, 4, 79);
    });
    const auto& video = machine.video();
    EXPECT_EQ(video.cell(0, 3, 4), (pc::Cell{0x0F, 0x70}));
    EXPECT_EQ(video.cell(0, 3, 5), (pc::Cell{0x0F, 0x70}));
    EXPECT_EQ(video.cell(0, 3, 6), (pc::Cell{0x20, 0x07}));
    EXPECT_EQ(video.cell(0, 4, 4), (pc::Cell{0x20, 0x1F}));
    EXPECT_EQ(video.cursor(0), (pc::CursorPosition{3, 4}));

    Machine narrow({.columns = 40});
    narrow.run([](Machine& m) {
        const pc::VideoMode mode = m.biosVideo().getMode();
        EXPECT_EQ(mode.mode, 1);
        EXPECT_EQ(mode.columns, 40);
    });
}

}  // namespace
