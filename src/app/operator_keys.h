#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/received_exchange.h"
#include "app/tuning_control.h"
#include "app/worked_calls.h"
#include "host/function_key_prefix.h"
#include "host/macro_bank.h"
#include "line/adif_log.h"
#include "pc/machine.h"

namespace app {

// What the operator's station is: the fields that macros and the log fill in.
struct Station {
    std::string myCall;  // empty: none given
    std::string rst = "599";
    // The frequency the station is on, for the log and the panel: from the rig, from --freq,
    // or none.
    std::function<std::optional<std::int64_t>()> frequencyHz;
};

// The operator's keys on their way to the PC, from the user's terminal or a scenario: the
// function-key prefix, the macros on Shift, Ctrl and Alt with F1-F10, and rtty's own commands
// (Ctrl+] L logs the contact, Ctrl+] C enters the other station's call). The rest go to the
// PC's keyboard as they came. It keeps the contact under way: its serial number, which {NR}
// sends and which advances once the contact is logged, when it began, and whether its call
// was worked before on the band and mode.
class OperatorKeys : public pc::SerialLine {
  public:
    // `utc` gives the UTC time at a machine time. The bank, log and exchange may be missing;
    // `worked` holds the contacts already in the log.
    OperatorKeys(Station station, std::optional<host::MacroBank> macros, line::AdifLog* adif,
                 ReceivedExchange* heard, std::function<std::time_t(pc::Ticks)> utc,
                 WorkedCalls worked = {});

    // Keys typed together: one read of the terminal, one scenario event.
    void keysTyped(pc::Machine& machine, std::span<const pc::Key> keys);
    // The transmitter keyed while the other station's call is known begins the contact.
    void rtsChanged(pc::Ticks now, bool on) override;
    void settingsChanged(pc::Ticks, const pc::LineSettings& settings) override;

    // The other station's call as {CALL} gives it: entered, else the last "DE <call>" heard.
    std::string otherCall() const;
    int serialNumber() const { return nr_; }
    // Whether the other station's call was worked before on this band and mode.
    bool dupe() const;
    // The notice the panel shows at machine time `now`: that the prefix waits for its key, the
    // call being entered, for ten seconds what the last command did; else none.
    std::string panelText(pc::Ticks now) const;
    // What the panel shows of the contact beside the notices: the other station's call (a word
    // still coming in is not taken for it), whether it is a dupe, and the station's frequency.
    struct ContactShown {
        std::string call;
        bool dupe = false;
        std::optional<std::int64_t> frequencyHz;
    };
    ContactShown contactShown() const;
    // The same in a short form for a narrow panel, where it has one (else empty).
    std::string panelBrief(pc::Ticks now) const;

    // The software terminal unit's tuning, which the tuning keys after Ctrl+] drive (none: those
    // keys say there is nothing to tune).
    void setTuning(TuningControl* tuning) { tuning_ = tuning; }
    // Told of the keys that go on to the PC as typed, after the prefix, the commands and the
    // macros have taken theirs.
    void setTypedListener(std::function<void(pc::Machine&, std::span<const pc::Key>)> listener) {
        typedListener_ = std::move(listener);
    }
    const std::optional<host::MacroBank>& macros() const { return macros_; }

  private:
    void runMacro(pc::Machine& machine, const host::Macro& macro);
    void command(pc::Machine& machine, char which);
    void tune(pc::Machine& machine, char which);
    void enterCall(pc::Key key);
    void logContact(pc::Machine& machine);
    void began(pc::Ticks now);
    std::optional<std::int64_t> frequencyHz() const;  // none: not known
    std::string band() const;
    std::string callShown() const;
    static std::string serialText(int nr);
    void say(pc::Ticks now, std::string message, std::string brief = {});

    Station station_;
    std::optional<host::MacroBank> macros_;
    line::AdifLog* adif_;
    ReceivedExchange* heard_;
    std::function<std::time_t(pc::Ticks)> utc_;
    WorkedCalls worked_;
    host::FunctionKeyPrefix prefix_;
    std::optional<std::string> callEntry_;  // while the operator types a call
    bool callEntryFull_ = false;            // the last key typed found the entry full
    std::string enteredCall_;
    bool ascii_ = false;  // the line is set for ASCII, not the Murray code

    // The contact under way.
    int nr_ = 1;
    bool serialSent_ = false;
    std::optional<pc::Ticks> began_;
    std::string dupeConfirming_;  // a dupe whose logging waits for a second command

    std::string message_;
    std::string messageBrief_;  // its short form for a narrow panel; empty: none
    pc::Ticks messageTime_ = 0;

    TuningControl* tuning_ = nullptr;
    std::function<void(pc::Machine&, std::span<const pc::Key>)> typedListener_;
};

}  // namespace app
