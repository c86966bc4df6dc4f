// The soak: a million random events (keys, received characters with line errors, modem line
// changes) through whole sessions on the scripted line, each checked against an independent
// model of the program. Before every event the receive window and the cursor must be what the
// model shows, the transmitter keyed exactly in transmit mode and the alert tones counted
// alike; every character sent must be the model's next one. Exits 1 at the first difference.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/session.h"
#include "pc/key_names.h"
#include "pc/uart_registers.h"
#include "program_model.h"

namespace {

using pc::Ticks;
using pc::ticksPerSecond;
constexpr Ticks millisecond = ticksPerSecond / 1000;

// What the machine must show just before one event.
struct Checkpoint {
    // One millisecond before the event it belongs to, so the check sees the effect of all earlier
    // events and nothing of this one.
    Ticks time = 0;
    // Index into the scenario's events, counted from 0; the failure message adds 1.
    std::size_t event = 0;
    bool inTerminal = false;
    bool transmitting = false;
    std::uint64_t beeps = 0;
    // How many characters the model has sent since the session began, not since the last
    // checkpoint; `beeps` is a running total as well.
    std::size_t sent = 0;
    soak::ProgramModel::Screen screen{};
    std::uint8_t row = 0, column = 0;
};

// A run of random events with the model's account of each; checkpoints keep the model's state.
struct Plan {
    line::Scenario scenario;
    // There can be fewer checkpoints than events, because the later characters or keys of a burst
    // get none.
    std::vector<Checkpoint> checkpoints;
    std::vector<std::uint8_t> sent;
    std::uint64_t beeps = 0;
};

// How long one character occupies the line. Multiplying before dividing keeps the half bit in
// whole-number arithmetic: 7.5 bits take about 167 ms at 45 a second and 101 ms at 74, and 11 bits
// at 110 take 100 ms.
Ticks frameTicks(soak::LineMode mode) {
    switch (mode) {
        case soak::LineMode::murray45:
            return ticksPerSecond * 15 / 2 / 45;  // 7.5 bits
        case soak::LineMode::murray74:
            return ticksPerSecond * 15 / 2 / 74;
        case soak::LineMode::ascii110:
            return ticksPerSecond * 11 / 110;
    }
    return ticksPerSecond;
}

// Builds the scenario and runs the model in step. Each event goes through the same order: add()
// records the model as it stands, the model is then told of the event, and wait() moves the time
// on. Telling the model first would put the event's effect into its own checkpoint. The same count
// and seed give the same plan.
Plan makePlan(std::size_t events, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // Plain remainders of the engine's output are used instead of the library's distributions,
    // whose results differ between implementations; the engine's own sequence is fixed by the
    // standard.
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    const auto pick = [&](int n) { return int(random() % std::uint64_t(n)); };
    soak::ProgramModel model;
    Plan plan;
    Ticks now = ticksPerSecond / 2;
    // The event at `now`, with the model as it stands before it as the checkpoint, unless it
    // follows the last one too closely for the program to have settled.
    const auto add = [&](line::ScenarioEvent event, bool settled = true) {
        event.time = now;
        event.sourceLine = int(plan.scenario.events.size() + 1);
        plan.scenario.events.push_back(std::move(event));
        // An unsettled event is still played. Its effect is checked at the next settled event,
        // whose checkpoint includes the whole burst.
        if (!settled) return;
        Checkpoint c;
        // Settled events come at least 10 ms after the event before them, so this moment still
        // lies at least 9 ms after it.
        c.time = now - millisecond;
        c.event = plan.scenario.events.size() - 1;
        c.inTerminal = model.inTerminal();
        c.transmitting = model.transmitting();
        c.beeps = model.beeps();
        c.sent = model.sent().size();
        c.screen = model.screen();
        c.row = std::uint8_t(model.cursorRow());
        c.column = std::uint8_t(model.cursorColumn());
        plan.checkpoints.push_back(c);
    };
    const auto wait = [&](Ticks gap) { now += gap; };
    // Ctrl+] is rtty's own prefix key (Ctrl+] 1 is F1, Ctrl+] L logs): what follows it is not
    // the program's, so the soak types Ctrl+\ in its place.
    const auto notPrefix = [](std::uint8_t c) { return c == 0x1D ? std::uint8_t(0x1C) : c; };
    const auto keyEvent = [](pc::Key key) {
        line::ScenarioEvent e;
        e.kind = line::EventKind::keys;
        e.keys = {key};
        return e;
    };
    // Function keys carry character 0 and are told apart by scan code: F1 is 0x3A + 1 = 0x3B, and
    // F10 is 0x44.
    const auto functionKey = [&](int number) { return keyEvent({0, std::uint8_t(0x3A + number)}); };

    // Each pass adds one event or a whole burst, so the count can be overshot: a burst of 31 begun
    // with one event left ends 30 over.
    while (plan.scenario.events.size() < events) {
        if (chance(2)) {  // the modem lines, which the program looks at only at start-up
            line::ScenarioEvent e;
            e.kind = std::array{line::EventKind::dsr, line::EventKind::cts,
                                line::EventKind::dcd}[pick(3)];
            // The model is not told of the change, so the next checkpoint demands that the window,
            // the tones and the transmitter stayed as they were.
            e.on = chance(50);
            add(e);
            wait(10 * millisecond);
            continue;
        }
        if (!model.inTerminal()) {
            if (chance(20)) {  // dropped at the menu
                // Half are printable characters, 0x20 to 0x7E, and half F4 to F9. F1 to F3 are
                // kept out because they would start the terminal while the model, which is not
                // told, stayed at the menu.
                add(keyEvent(chance(50) ? pc::keyForCharacter(std::uint8_t(0x20 + pick(95)))
                                        : pc::Key{0, std::uint8_t(0x3E + pick(6))}));
                wait(20 * millisecond);
                continue;
            }
            const int number = 1 + pick(3);
            add(functionKey(number));
            // Relies on the order of the LineMode values: F1 gives 0, murray45; F2 gives 1,
            // murray74; F3 gives 2, ascii110.
            model.startTerminal(soak::LineMode(number - 1));
            wait(100 * millisecond);
            continue;
        }
        if (!model.transmitting()) {
            // Of a thousand rolls, 800 are received characters, 80 ordinary keys, 20 other special
            // keys and 100 function keys.
            const int roll = pick(1000);
            if (roll < 800) {
                // Now and then a burst, a millisecond apart, that the ring holds while the
                // program shows one character a pass.
                const int burst = roll < 20 ? 2 + pick(30) : 1;
                for (int i = 0; i < burst; ++i) {
                    line::ScenarioEvent e;
                    e.kind = line::EventKind::receive;
                    e.byte = std::uint8_t(random());
                    // The mask keeps only the error bits, so no other status bit is ever set.
                    // About one character in ten gets a random combination, which may also come
                    // out as none.
                    if (chance(10)) e.lineErrors = std::uint8_t(random() & pc::lsr::errors);
                    // Only the first character of a burst gets a checkpoint. A millisecond after
                    // it the program may still be showing earlier ones, while the model has
                    // already shown them all.
                    add(e, i == 0);
                    model.receive(e.byte, e.lineErrors);
                    wait(millisecond);
                }
                wait((burst > 1 ? 100 : 30) * millisecond);
            } else if (roll < 880) {
                // Starts at 1 because character 0 marks a special key, as in functionKey above.
                const std::uint8_t c = notPrefix(std::uint8_t(1 + pick(255)));
                add(keyEvent(pc::keyForCharacter(c)));
                model.typedKey(c);
                wait(20 * millisecond);
            } else if (roll < 900) {
                // These scan codes lie outside F1 to F10. The model is not told of them, so they
                // must leave no trace.
                add(keyEvent({0, std::uint8_t(std::array{0x48, 0x50, 0x54, 0x68}[pick(4)])}));
                wait(20 * millisecond);
            } else {
                int number = 1 + pick(10);
                // F10 leads back to the menu, so seven in ten are turned into F2: only about 3 in
                // 100 function keys leave the terminal here.
                if (number == 10 && chance(70)) number = 2;  // stay a while
                if (number == 5 && chance(50)) number = 2;
                add(functionKey(number));
                model.functionKey(number);
                wait(100 * millisecond);
            }
            continue;
        }
        // Transmit mode: the keys are paced by the line, as a typist at its speed would be.
        const int roll = pick(1000);
        if (roll < 900) {
            // Mostly one key at a time; now and then typed ahead of the line, into the
            // keyboard's buffer.
            const int burst = roll < 30 ? 2 + pick(10) : 1;
            // One key can put several characters on the line, or none, so the wait below counts
            // characters and not keys. In murray45 a single key that sends two waits about 333 +
            // 100 ms, besides its own 5 ms.
            int characters = 0;
            // The difference afterwards is the number of keys in this burst that sounded a tone.
            // Each adds 70 ms, which covers the tone's length with some to spare.
            const std::uint64_t beepsBefore = model.beeps();
            for (int i = 0; i < burst; ++i) {
                const std::uint8_t c = notPrefix(chance(70) ? std::uint8_t(0x20 + pick(95))
                                                            : std::uint8_t(1 + pick(255)));
                add(keyEvent(pc::keyForCharacter(c)), i == 0);
                characters += model.typedKey(c);
                wait(5 * millisecond);
            }
            // A refused key's tone lasts some 58 ms.
            wait(characters * frameTicks(model.mode()) +
                 Ticks(model.beeps() - beepsBefore) * 70 * millisecond + 100 * millisecond);
        } else if (roll < 902) {
            // Kept to 2 rolls in 1000, because each one costs 30 seconds of machine time.
            add(functionKey(6));  // the Morse identification
            model.functionKey(6);
            wait(30 * ticksPerSecond);
        } else {
            int number = 1 + pick(10);
            // F6 must not come up here, where the wait is only 100 ms; its turn is passed to F10.
            if (number == 6) number = 10;
            add(functionKey(number));
            model.functionKey(number);
            wait(100 * millisecond);
        }
    }
    // The closing event gets a checkpoint too, so the effect of the last random event is also
    // compared.
    line::ScenarioEvent end;
    end.kind = line::EventKind::end;
    add(end);
    plan.sent = model.sent();
    plan.beeps = model.beeps();
    return plan;
}

// Compares the machine with the plan's checkpoints while the session runs.
class Checker : public pc::EventSource, public pc::MachineObserver, public pc::SerialLine {
  public:
    // Both references must outlive the checker. One object serves as event source, observer and
    // line: the machine wakes it at the checkpoint times, and what is reported in between goes
    // into its running totals.
    Checker(pc::Machine& machine, const Plan& plan) : machine_(machine), plan_(plan) {}

    // After the last checkpoint the answer is `never`, which also keeps runEvent from reading past
    // the end of the list.
    Ticks nextEventTime() const override {
        return next_ < plan_.checkpoints.size() ? plan_.checkpoints[next_].time : pc::never;
    }
    void runEvent(pc::Machine&) override { check(plan_.checkpoints[next_++]); }
    // A change to a frequency adds 1 and a change to silence adds 0, so a tone is counted when it
    // starts and not again when it stops.
    void toneChanged(Ticks, std::optional<int> hz) override { beeps_ += hz.has_value(); }
    void rtsChanged(Ticks, bool on) override { rts_ = on; }
    void transmitStarted(Ticks, std::uint8_t character, const pc::LineSettings&) override {
        // The count is tested before the list is read, since the machine may send more than the
        // model did. A wrong character is caught as it starts, without waiting for the next
        // checkpoint.
        if (sent_ >= plan_.sent.size()) {
            fail("a character sent beyond the model's " + std::to_string(plan_.sent.size()));
        } else if (character != plan_.sent[sent_]) {
            fail("character " + std::to_string(sent_) + " sent as " + std::to_string(character) +
                 ", the model sends " + std::to_string(plan_.sent[sent_]));
        }
        ++sent_;
    }

    // Catches what no checkpoint can: a session that stopped short, and characters or tones that
    // were missing or extra after the last comparison. It is meant for a run that has not failed
    // already.
    void finish() {
        if (next_ != plan_.checkpoints.size()) {
            // Points at the first checkpoint that was not reached, so that the message names the
            // event where the run broke off.
            at_ = next_ < plan_.checkpoints.size() ? &plan_.checkpoints[next_] : nullptr;
            fail("the run ended early");
            return;
        }
        if (sent_ != plan_.sent.size()) {
            fail(std::to_string(sent_) + " characters sent, the model sends " +
                 std::to_string(plan_.sent.size()));
        }
        if (beeps_ != plan_.beeps) fail("beeps differ at the end");
        if (rts_) fail("RTS left on");
    }
    bool failed() const { return failed_; }

  private:
    // Compares the totals and the transmitter first, since they hold in every state, then the
    // window and the cursor. Once a difference has been reported, the remaining checkpoints are
    // passed over.
    void check(const Checkpoint& c) {
        if (failed_) return;
        at_ = &c;
        if (beeps_ != c.beeps)
            fail(std::to_string(beeps_) + " beeps, the model " + std::to_string(c.beeps));
        if (sent_ != c.sent)
            fail(std::to_string(sent_) + " sent, the model " + std::to_string(c.sent));
        if (rts_ != c.transmitting) fail(std::string("RTS ") + (rts_ ? "on" : "off"));
        // The menu's screen is not modelled, so there is nothing to compare the window or cursor
        // with.
        if (!c.inTerminal) return;
        const pc::Video& video = machine_.video();
        for (int row = 0; row < soak::ProgramModel::windowRows; ++row) {
            for (int column = 0; column < soak::ProgramModel::columns; ++column) {
                // Only the characters are compared, not how they are displayed. The first
                // differing cell ends the check, so the cursor is not reported on top of it.
                if (video.cell(0, row, column).character != c.screen[row][column]) {
                    fail("the window differs at row " + std::to_string(row) + ", column " +
                         std::to_string(column));
                    return;
                }
            }
        }
        const pc::CursorPosition cursor = video.cursor(0);
        if (cursor.row != c.row || cursor.column != c.column) {
            fail("the cursor is at " + std::to_string(cursor.row) + "," +
                 std::to_string(cursor.column) + ", the model's at " + std::to_string(c.row) + "," +
                 std::to_string(c.column));
        }
    }

    // Reports the first difference only, because later ones would mostly follow from it. It prints
    // both windows and the recent events, then stops the machine, so that session.run() returns
    // and main finds failed() set.
    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        std::fprintf(stderr, "rtty_soak: %s", what.c_str());
        // Null until the first checkpoint. For a wrong character sent between two checkpoints,
        // this is still the earlier one, so the place named is the last one examined.
        if (at_) {
            std::fprintf(stderr, ", before event %zu (scenario line %d) at %.6f s", at_->event + 1,
                         plan_.scenario.events[at_->event].sourceLine,
                         double(at_->time) / double(ticksPerSecond));
            if (at_->inTerminal) {
                std::fprintf(stderr, "\nthe model's window:\n");
                // A row has no terminating zero, so its length has to be passed to the format.
                for (const auto& row : at_->screen)
                    std::fprintf(stderr, "|%.*s|\n", int(row.size()),
                                 reinterpret_cast<const char*>(row.data()));
                std::fprintf(stderr, "the machine's:\n");
                for (int r = 0; r < soak::ProgramModel::windowRows; ++r) {
                    std::fputc('|', stderr);
                    for (int col = 0; col < soak::ProgramModel::columns; ++col)
                        std::fputc(machine_.video().cell(0, r, col).character, stderr);
                    std::fputs("|\n", stderr);
                }
            }
        }
        if (at_) printEventsBefore(at_->event);
        std::fputc('\n', stderr);
        machine_.stop();
    }

    // The events that led there, as scenario lines.
    void printEventsBefore(std::size_t event) const {
        std::fprintf(stderr, "the events before it:\n");
        // The test keeps the unsigned subtraction from wrapping near the start. For event 100 it
        // prints 60 to 100, for event 12 it prints 0 to 12; the event itself comes last.
        for (std::size_t i = event > 40 ? event - 40 : 0; i <= event; ++i) {
            const line::ScenarioEvent& e = plan_.scenario.events[i];
            std::fprintf(stderr, "%.6f ", double(e.time) / double(ticksPerSecond));
            switch (e.kind) {
                case line::EventKind::keys:
                    // Reading the first key is enough, since keyEvent builds each key event with
                    // exactly one.
                    std::fprintf(stderr, "key %02X/%02X\n", e.keys[0].character,
                                 e.keys[0].scanCode);
                    break;
                case line::EventKind::receive:
                    std::fprintf(stderr, "rx %02X errors %02X\n", e.byte, e.lineErrors);
                    break;
                case line::EventKind::end:
                    std::fprintf(stderr, "end\n");
                    break;
                // Takes in the three modem lines, which are printed alike, without saying which
                // one changed.
                default:
                    std::fprintf(stderr, "modem line %s\n", e.on ? "on" : "off");
                    break;
            }
        }
    }

    pc::Machine& machine_;
    const Plan& plan_;
    // The first checkpoint not yet examined; runEvent moves it on even after a failure.
    std::size_t next_ = 0;
    std::size_t sent_ = 0;
    std::uint64_t beeps_ = 0;
    bool rts_ = false;
    bool failed_ = false;
    // Points into the plan's own list, which is const here and so never moves its elements.
    const Checkpoint* at_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Random events through the program, checked against a model of it."};
    std::size_t events = 1'000'000, perRun = 100'000;
    std::uint64_t seed = 1;
    cli.add_option("--events", events, "events in all")->check(CLI::PositiveNumber);
    // Zero has to be refused: a session of no events would add nothing to `done`, and the loop
    // below would never finish.
    cli.add_option("--per-run", perRun, "events in one session")->check(CLI::PositiveNumber);
    cli.add_option("--seed", seed, "seed of the first session");
    CLI11_PARSE(cli, argc, argv);

    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0, sent = 0;
    double virtualSeconds = 0;
    // Each session takes the next seed, and a failure prints the one it used. Passing that number
    // as --seed, with the same --per-run, makes the failing session the first one run.
    for (std::uint64_t run = seed; done < events; ++run) {
        const std::size_t count = std::min(perRun, events - done);
        const Plan plan = makePlan(count, run);
        app::SessionConfig config;
        // The scenario is copied, because the checker still reads the plan's events and
        // checkpoints while the session runs.
        config.scenario = plan.scenario;
        app::Session session(std::move(config));
        Checker checker(session.machine(), plan);
        // The checker has to be connected in all three roles before run(), or its totals would
        // miss whatever happened first.
        session.machine().addEventSource(&checker);
        session.machine().addObserver(&checker);
        session.machine().attachLine(&checker);
        const app::SessionEnd end = session.run();
        if (!checker.failed()) checker.finish();
        // Tested again because finish() can itself find a difference. A fault of the machine fails
        // the session even where all comparisons agreed.
        if (checker.failed() || end.run == pc::Machine::RunEnd::fault) {
            std::fprintf(stderr, "rtty_soak: the session of seed %llu failed (%s)\n",
                         static_cast<unsigned long long>(run), end.faultMessage.c_str());
            return 1;
        }
        done += plan.scenario.events.size() - 1;  // bursts may go past the count; not the end
        sent += plan.sent.size();
        virtualSeconds += double(plan.scenario.events.back().time) / double(ticksPerSecond);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "rtty_soak: %zu events, %zu characters sent, %.0f s of machine time: all as the "
        "model has them (%.1f s)\n",
        done, sent, virtualSeconds, seconds);
    return 0;
}
