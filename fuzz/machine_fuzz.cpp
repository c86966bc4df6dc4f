// The whole program in the machine, through a session on the scripted line: the input
// decodes into the session's configuration and into keys, received characters with line
// errors, modem line changes and screen dumps at times of its choosing. Checked while it runs:
// rows 22 and 23 stay blank and row 24 holds nothing but the function-key line once the
// program is past its start-up; RTS is on only in transmit mode (or for the moment leaving it
// takes); the receive ring's count stays within its 32 slots and agrees with its indices; and
// the transmitter is off when the run is over.
#include <fuzzer/FuzzedDataProvider.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "comport/adapter.h"
#include "comport/receive_ring.h"
#include "fuzz_check.h"
#include "pc/key_names.h"

namespace {

using namespace pc;

constexpr std::string_view functionKeyLine = "F2=SHIFT  F5=XMIT  F6=CWID  F10=END";

// Looks at the program from outside at times of its own and whenever the screen changes.
class Watcher : public EventSource, public MachineObserver, public SerialLine {
  public:
    Watcher(Machine& machine, std::vector<Ticks> times)
        : machine_(machine), times_(std::move(times)) {}

    Ticks nextEventTime() const override { return next_ < times_.size() ? times_[next_] : never; }
    void runEvent(Machine&) override {
        ++next_;
        check();
    }
    void characterWritten(Ticks, std::uint8_t, std::uint8_t, std::uint8_t) override { check(); }
    void scrolled(Ticks, std::uint8_t, std::uint8_t) override { check(); }
    void rtsChanged(Ticks, bool on) override { rts = on; }

    bool rts = false;

  private:
    // The program's adapter, once its receive handler is installed.
    const comport::Adapter* adapter() const {
        return static_cast<const comport::Adapter*>(
            machine_.handlerContext(comport::receiveVector, comport::receiveInterrupt));
    }

    void check() {
        const comport::Adapter* a = adapter();
        if (!a) return;  // start-up, or after the shutdown
        const comport::ReceiveRing& ring = a->ring;
        FUZZ_CHECK(ring.count <= comport::ReceiveRing::size);
        FUZZ_CHECK(ring.readIndex < comport::ReceiveRing::size);
        FUZZ_CHECK(ring.writeIndex < comport::ReceiveRing::size);
        FUZZ_CHECK((ring.writeIndex - ring.readIndex + comport::ReceiveRing::size) %
                       comport::ReceiveRing::size ==
                   ring.count % comport::ReceiveRing::size);

        const Video& video = machine_.video();
        for (int row = 22; row <= 23; ++row)
            for (int column = 0; column < video.columns(); ++column)
                FUZZ_CHECK(video.cell(0, row, column) == Cell{});
        bool blankSeen = false, keyLineWhole = true;
        for (int column = 0; column < video.columns(); ++column) {
            const Cell cell = video.cell(0, 24, column);
            if (cell == Cell{} && (column >= int(functionKeyLine.size()) ||
                                   functionKeyLine[column] != ' ' || blankSeen)) {
                blankSeen = true;
                keyLineWhole = keyLineWhole && column >= int(functionKeyLine.size());
                continue;
            }
            FUZZ_CHECK(!blankSeen && column < int(functionKeyLine.size()));
            FUZZ_CHECK(cell.character == std::uint8_t(functionKeyLine[column]));
        }

        // Transmit mode: the terminal is shown and its receive interrupt is off. Leaving it
        // switches the interrupt on a moment before RTS drops.
        const bool transmitting =
            keyLineWhole && !(machine_.uart()->interruptEnable() & ier::receivedData);
        if (!rts || transmitting) {
            strayRtsSince_ = never;
        } else if (strayRtsSince_ == never) {
            strayRtsSince_ = machine_.now();
        } else {
            FUZZ_CHECK(machine_.now() - strayRtsSince_ < ticksPerSecond / 2);
        }
    }

    Machine& machine_;
    std::vector<Ticks> times_;
    std::size_t next_ = 0;
    Ticks strayRtsSince_ = never;  // RTS on outside transmit mode since then
};

constexpr std::array<std::uint8_t, 7> otherScanCodes = {0x48, 0x50, 0x4B, 0x4D, 0x54, 0x68, 0x5E};

Key keyFrom(FuzzedDataProvider& in) {
    const auto choice = in.ConsumeIntegralInRange<int>(0, 9);
    if (choice < 4) return {0, static_cast<std::uint8_t>(0x3B + in.ConsumeIntegralInRange(0, 9))};
    if (choice == 4)
        return {
            0,
            otherScanCodes[in.ConsumeIntegralInRange<std::size_t>(0, otherScanCodes.size() - 1)]};
    if (choice < 8)
        return keyForCharacter(static_cast<std::uint8_t>(in.ConsumeIntegralInRange(0x20, 0x7E)));
    return keyForCharacter(in.ConsumeIntegral<std::uint8_t>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    app::SessionConfig config;
    const auto settings = in.ConsumeIntegral<std::uint8_t>();
    config.machine.columns = (settings & 0x0F) == 0x0F ? 40 : 80;
    config.machine.com1 = (settings & 0xF0) != 0xF0;
    // The rest of the configuration: a log (with every port access, or not) and a transcript,
    // both to nowhere, and a mode chosen from the command line.
    const auto outputs = in.ConsumeIntegral<std::uint8_t>();
    if (outputs & 0x01) config.log = app::ownedFile(std::fopen("/dev/null", "w"));
    config.machine.traceIo = outputs & 0x02;
    if (outputs & 0x04) config.transcript = app::ownedFile(std::fopen("/dev/null", "w"));
    if (outputs & 0x08)
        config.startKeyScanCode = static_cast<std::uint8_t>(0x3B + (outputs >> 4) % 3);

    // The events, each at a step after the last: mostly short, now and then seconds.
    line::Scenario& scenario = config.scenario;
    std::vector<Ticks> checks;
    Ticks now = 0;
    for (int i = 0; i < 400 && in.remaining_bytes() > 0; ++i) {
        const auto gap = in.ConsumeIntegral<std::uint8_t>();
        now += (gap < 0xF0 ? gap * 2 * ticksPerSecond / 1000 : (gap - 0xEF) * ticksPerSecond);
        line::ScenarioEvent event;
        event.time = now;
        event.sourceLine = i + 1;
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
            case 0:
            case 1:
                event.kind = line::EventKind::keys;
                event.keys = {keyFrom(in)};
                break;
            case 2:
            case 3:
                event.kind = line::EventKind::receive;
                event.byte = in.ConsumeIntegral<std::uint8_t>();
                event.lineErrors = static_cast<std::uint8_t>(
                    in.ConsumeBool() ? in.ConsumeIntegral<std::uint8_t>() & lsr::errors : 0);
                break;
            case 6:
                event.kind = line::EventKind::dump;
                break;
            default: {
                const auto which = in.ConsumeIntegralInRange<int>(0, 2);
                event.kind = which == 0   ? line::EventKind::dsr
                             : which == 1 ? line::EventKind::cts
                                          : line::EventKind::dcd;
                event.on = in.ConsumeBool();
                break;
            }
        }
        scenario.events.push_back(event);
        checks.push_back(now + ticksPerSecond / 1000);
    }
    line::ScenarioEvent end;
    end.time = now + 2 * ticksPerSecond;
    end.kind = line::EventKind::end;
    scenario.events.push_back(end);

    app::Session session(std::move(config));
    Watcher watcher(session.machine(), std::move(checks));
    session.machine().addEventSource(&watcher);
    session.machine().addObserver(&watcher);
    session.machine().attachLine(&watcher);
    const app::SessionEnd result = session.run();
    FUZZ_CHECK(result.run != Machine::RunEnd::fault);
    FUZZ_CHECK(!watcher.rts);
    return 0;
}
