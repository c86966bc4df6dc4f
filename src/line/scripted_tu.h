#pragma once
#include <functional>
#include <span>

#include "line/scenario.h"
#include "pc/machine.h"

namespace line {

// Plays a scenario into the machine: the operator's keys, and a terminal unit that delivers
// characters and drives the modem status lines at the times the scenario gives.
class ScriptedTerminalUnit : public pc::EventSource {
  public:
    ScriptedTerminalUnit(Scenario scenario, std::function<void(pc::Machine&)> dump);

    // Where the scenario's keys go; by default into the machine's keyboard.
    // Keys typed together (one read of the terminal, one scenario event).
    using KeyHandler = std::function<void(pc::Machine&, std::span<const pc::Key>)>;
    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    Scenario scenario_;
    std::size_t next_ = 0;
    pc::ModemInputs inputs_;  // DSR on, CTS and DCD off until the scenario says otherwise
    std::function<void(pc::Machine&)> dump_;
    KeyHandler keyHandler_;
};

}  // namespace line
