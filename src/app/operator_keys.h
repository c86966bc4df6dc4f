#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/function_key_prefix.h"
#include "host/macro_bank.h"
#include "line/adif_log.h"
#include "line/received_exchange.h"
#include "pc/machine.h"

namespace app {

// What the operator's station is: the fields that macros and the log fill in.
struct Station {
    std::string myCall;  // empty: none given
    std::string rst = "599";
};

// The operator's keys on their way to the PC, from the user's terminal or a scenario: the
// function-key prefix, the macros on Shift, Ctrl and Alt with F1-F10, and rtty's own commands
// (Ctrl+] L logs the contact, Ctrl+] C enters the other station's call). The rest go to the
// PC's keyboard as they came.
class OperatorKeys {
  public:
    // `utc` gives the UTC time at a machine time. The bank, log and exchange may be missing.
    OperatorKeys(Station station, std::optional<host::MacroBank> macros, line::AdifLog* adif,
                 line::ReceivedExchange* heard, std::function<std::time_t(pc::Ticks)> utc);

    // Keys typed together: one read of the terminal, one scenario event.
    void keysTyped(pc::Machine& machine, std::span<const pc::Key> keys);

    // The other station's call as {CALL} gives it: entered, else the last "DE <call>" heard.
    std::string otherCall() const;
    int serialNumber() const { return nr_; }
    // What the panel shows at machine time `now`: that the prefix waits for its key, the call
    // being entered, for ten seconds what the last command did, else the other station's call.
    std::string panelText(pc::Ticks now) const;
    const std::optional<host::MacroBank>& macros() const { return macros_; }

  private:
    void runMacro(pc::Machine& machine, const host::Macro& macro);
    void command(pc::Machine& machine, char which);
    void enterCall(pc::Key key);
    void logContact(pc::Machine& machine);
    static std::string serialText(int nr);

    Station station_;
    std::optional<host::MacroBank> macros_;
    line::AdifLog* adif_;
    line::ReceivedExchange* heard_;
    std::function<std::time_t(pc::Ticks)> utc_;
    host::FunctionKeyPrefix prefix_;
    std::optional<std::string> callEntry_;  // while the operator types a call
    std::string enteredCall_;
    int nr_ = 1;
    std::string lastSerialSent_;
    void say(pc::Ticks now, std::string message);

    std::string message_;
    pc::Ticks messageTime_ = 0;
};

}  // namespace app
