/*
 * Plays a scenario's events in file order, one per runEvent call. nextEventTime and runEvent share
 * the index next_: the first gives that event's time, the second carries it out.
 */
#include "line/scripted_tu.h"

#include <utility>

namespace line {

ScriptedTerminalUnit::ScriptedTerminalUnit(Scenario scenario,
                                           std::function<void(pc::Machine&)> dump)
    : scenario_(std::move(scenario)), dump_(std::move(dump)) {}

pc::Ticks ScriptedTerminalUnit::nextEventTime() const {
    return next_ < scenario_.events.size() ? scenario_.events[next_].time : pc::never;
}

// Needs an event left, as next_ is not checked here. It moves on before the event acts, so a
// handler that asks for the next time gets the following event's.
void ScriptedTerminalUnit::runEvent(pc::Machine& machine) {
    const ScenarioEvent& event = scenario_.events[next_++];
    pc::Uart* uart = machine.uart();
    switch (event.kind) {
        case EventKind::keys:
            if (keyHandler_) {
                keyHandler_(machine, event.keys);
            } else {
                machine.type(event.keys);
            }
            break;
        case EventKind::receive:
            if (uart) uart->receive(machine.now(), event.byte, event.lineErrors);
            break;
        // An event changes one line; inputs_ remembers the others, because the UART takes the
        // whole set.
        case EventKind::dsr:
        case EventKind::cts:
        case EventKind::dcd:
            (event.kind == EventKind::dsr   ? inputs_.dsr
             : event.kind == EventKind::cts ? inputs_.cts
                                            : inputs_.dcd) = event.on;
            if (!uart) break;
            if (machine.now() == 0) {
                uart->presetModemInputs(inputs_);  // how the line stands at power-on
            } else {
                uart->setModemInputs(inputs_);
            }
            break;
        case EventKind::dump:
            dump_(machine);
            break;
        case EventKind::end:
            // Drops whatever follows: with `end` third of 5 events, next_ goes from 3 to 5 and
            // nextEventTime gives pc::never.
            next_ = scenario_.events.size();
            machine.stop();
            break;
    }
}

}  // namespace line
