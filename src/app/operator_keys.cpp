/*
 * Sorts the operator's keys and keeps the contact under way. keysTyped() offers each key to an
 * open call entry, then to the prefix, then to the macros, and types what is left on the machine.
 * Commands and macros share the contact's state: the entered or heard call, the serial number and
 * the time it began. logContact() turns that state into a record and resets it for the next
 * contact, while its early returns leave it as it was.
 */
#include "app/operator_keys.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/call_sign.h"
#include "line/amateur_band.h"
#include "pc/key_names.h"

namespace app {

namespace {

constexpr std::uint8_t enter = 0x0D, backspace = 0x08, escape = 0x1B;

void type(std::vector<pc::Key>& keys, std::string_view text) {
    for (const char c : text)
        keys.push_back(pc::keyForCharacter(static_cast<std::uint8_t>(c)));
}

}  // namespace

// Numbering goes on from the last serial sent: after 41 comes 42. nr_ reads the member worked_, as
// the parameter has been moved from by then, so worked_ must stay declared before nr_.
OperatorKeys::OperatorKeys(Station station, std::optional<host::MacroBank> macros,
                           line::AdifLog* adif, ReceivedExchange* heard,
                           std::function<std::time_t(pc::Ticks)> utc, WorkedCalls worked)
    : station_(std::move(station)),
      macros_(std::move(macros)),
      adif_(adif),
      heard_(heard),
      utc_(std::move(utc)),
      worked_(std::move(worked)),
      nr_(worked_.lastSerialSent() + 1) {}

// An entered call wins over a heard one. Though const, this ends the word still coming in on the
// shared exchange, so the panel's methods use callShown() instead.
std::string OperatorKeys::otherCall() const {
    if (!enteredCall_.empty()) return enteredCall_;
    if (!heard_) return {};
    heard_->endWord();
    return heard_->call();
}

std::string OperatorKeys::serialText(int nr) {
    char text[16];
    // Three digits at least: 7 gives "007", while 1234 keeps all four.
    std::snprintf(text, sizeof text, "%03d", nr);
    return text;
}

std::optional<std::int64_t> OperatorKeys::frequencyHz() const {
    return station_.frequencyHz ? station_.frequencyHz() : std::nullopt;
}

std::string OperatorKeys::band() const {
    const auto hz = frequencyHz();
    return hz ? std::string(line::bandOf(*hz)) : std::string();
}

// A word still coming in is not taken for the call here.
std::string OperatorKeys::callShown() const {
    return !enteredCall_.empty() ? enteredCall_ : heard_ ? heard_->call() : "";
}

bool OperatorKeys::dupe() const {
    const std::string call = callShown();
    // Without a call there is no dupe. An unknown band is looked up as an empty string.
    return !call.empty() && worked_.worked(call, band(), "RTTY", ascii_ ? "ASCI" : "");
}

std::string OperatorKeys::panelText(pc::Ticks now) const {
    if (prefix_.waiting())
        return tuning_ ? "Ctrl+] 1-9 0: F1-F10, L: log, C: call, R: reverse, A: find, +/-: "
                         "tones, S: shift, W: band"
                       : "Ctrl+] 1-9 0: F1-F10, L: log, C: call";
    if (callEntry_)
        return "CALL? " + *callEntry_ + "_  " +
               (callEntryFull_ ? std::to_string(longestCall) + " characters at most " : "") +
               "(Enter, Esc)";
    if (!message_.empty() && now - messageTime_ < 10 * pc::ticksPerSecond) return message_;
    return {};
}

OperatorKeys::ContactShown OperatorKeys::contactShown() const {
    ContactShown shown;
    shown.call = callShown();
    shown.dupe = dupe();
    shown.frequencyHz = frequencyHz();
    return shown;
}

std::string OperatorKeys::panelBrief(pc::Ticks now) const {
    if (prefix_.waiting())
        return tuning_ ? "Ctrl+] 1-0 F1-F10 L log C call R A + - S W tune" : std::string();
    if (callEntry_) return {};
    return !message_.empty() && now - messageTime_ < 10 * pc::ticksPerSecond ? messageBrief_
                                                                             : std::string();
}

// The brief is replaced with each message, by an empty one if need be, so that a narrow panel does
// not show the short form of an earlier message.
void OperatorKeys::say(pc::Ticks now, std::string message, std::string brief) {
    message_ = std::move(message);
    messageBrief_ = std::move(brief);
    messageTime_ = now;
}

void OperatorKeys::began(pc::Ticks now) {
    // The first time stands until logContact() resets it, so keying again within a contact does
    // not move its start.
    if (!began_) began_ = now;
}

void OperatorKeys::rtsChanged(pc::Ticks now, bool on) {
    if (on && !otherCall().empty()) began(now);
}

void OperatorKeys::settingsChanged(pc::Ticks, const pc::LineSettings& settings) {
    // Seven or eight data bits count as ASCII. The flag selects the submode used for both the dupe
    // check and the record.
    ascii_ = settings.wordLength >= 7;
}

void OperatorKeys::keysTyped(pc::Machine& machine, std::span<const pc::Key> keys) {
    // The operator's own keys go to the PC typed together, so that their F10 gets ahead of
    // what was typed before it; a macro's keys keep their order, its {F10} included.
    std::vector<pc::Key> plain;
    // Sends the keys gathered so far. It runs before each command or macro, so that keys typed
    // ahead of one reach the machine ahead of it.
    const auto typePlain = [&] {
        if (!plain.empty()) machine.type(plain);
        if (!plain.empty() && typedListener_) typedListener_(machine, plain);
        plain.clear();
    };
    for (const pc::Key key : keys) {
        // Tested anew for every key, since one batch can open the entry, fill it and close it.
        // While it is open, neither the prefix nor the macros see the keys.
        if (callEntry_) {
            enterCall(key);
            continue;
        }
        const host::FunctionKeyPrefix::Outcome outcome = prefix_.take(key);
        if (outcome.command) {
            typePlain();
            command(machine, outcome.command);
        }
        for (const pc::Key& each : outcome.keys) {
            const host::Macro* macro = macros_ ? macros_->find(each) : nullptr;
            if (macro) {
                typePlain();
                runMacro(machine, *macro);
            } else {
                plain.push_back(each);
            }
        }
    }
    typePlain();
}

void OperatorKeys::runMacro(pc::Machine& machine, const host::Macro& macro) {
    // A macro for the other station is not sent to nobody: it would go on the air as it stood.
    if (macro.uses(host::MacroField::call) && otherCall().empty()) {
        say(machine.now(), macro.label + " not sent: no call (Ctrl+] C enters one)");
        return;
    }
    // Gathered over the whole macro and typed in one go at the end, unless a {LOG} part sends the
    // first stretch early.
    std::vector<pc::Key> typed;
    for (const host::MacroPart& part : macro.parts) {
        switch (part.kind) {
            case host::MacroPart::Kind::text:
                type(typed, part.text);
                break;
            case host::MacroPart::Kind::key:
                typed.push_back(part.key);
                break;
            case host::MacroPart::Kind::field:
                switch (part.field) {
                    case host::MacroField::myCall:
                        type(typed, station_.myCall);
                        break;
                    case host::MacroField::call:
                        type(typed, otherCall());
                        break;
                    case host::MacroField::nr:
                        type(typed, serialText(nr_));
                        // Marks the number as used: logContact() then records it and moves on to
                        // the next. A macro without {NR} leaves the number for later.
                        serialSent_ = true;
                        break;
                    case host::MacroField::rst:
                        type(typed, station_.rst);
                        break;
                    case host::MacroField::utc: {
                        const std::time_t now = utc_(machine.now());
                        std::tm utc{};
                        gmtime_r(&now, &utc);
                        char text[8];
                        // Hours and minutes without a separator: 14:05 gives "1405".
                        std::strftime(text, sizeof text, "%H%M", &utc);
                        type(typed, text);
                        break;
                    }
                    case host::MacroField::log:
                        // What the macro typed before {LOG} goes out first.
                        machine.typeInOrder(typed);
                        // Emptied so that the last typeInOrder() does not repeat these keys. Once
                        // the contact is logged, the fields that follow belong to the next one: if
                        // 007 was sent, a later {NR} types 008.
                        typed.clear();
                        logContact(machine);
                        break;
                }
                break;
        }
    }
    machine.typeInOrder(typed);
}

void OperatorKeys::command(pc::Machine& machine, char which) {
    if (which == 'c') {
        // An empty string, not an empty optional: holding a value is what marks the entry as open.
        callEntry_ = std::string();
    } else if (which == 'l') {
        logContact(machine);
    } else if (TuningControl::isTuningKey(which)) {
        tune(machine, which);
    }
}

void OperatorKeys::tune(pc::Machine& machine, char which) {
    say(machine.now(), tuning_ ? tuning_->command(machine.now(), which)
                               : "nothing to tune: the tuning keys are for --audio-in");
}

void OperatorKeys::enterCall(pc::Key key) {
    const std::uint8_t c = key.character;
    // The "at most" notice lasts until the next key.
    callEntryFull_ = false;
    if (c == enter) {
        // Enter on an empty entry drops the call entered before, so that the heard one counts
        // again. Escape keeps the earlier call.
        enteredCall_ = *callEntry_;
        callEntry_.reset();
    } else if (c == escape) {
        callEntry_.reset();
    } else if (c == backspace) {
        // Enter, Escape and Backspace are tested before the length, so a full entry can still be
        // corrected or closed.
        if (!callEntry_->empty()) callEntry_->pop_back();
    } else if (callEntry_->size() >= longestCall) {
        callEntryFull_ = true;
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '/') {
        *callEntry_ += static_cast<char>(c);
    } else if (c >= 'a' && c <= 'z') {
        *callEntry_ += static_cast<char>(c - 'a' + 'A');
    }
}

void OperatorKeys::logContact(pc::Machine& machine) {
    if (!adif_) {
        say(machine.now(), "no log: --adif FILE");
        return;
    }
    line::QsoRecord record;
    // This also ends the word still coming in, so the comparison with the heard call further down
    // sees the finished call.
    record.call = otherCall();
    if (record.call.empty()) {
        say(machine.now(), "not logged: no call (Ctrl+] C)");
        return;
    }
    record.frequencyHz = frequencyHz();
    record.submode = ascii_ ? "ASCI" : "";
    const std::string onBand = band();
    // A dupe is logged only when asked for twice.
    if (worked_.worked(record.call, onBand, record.mode, record.submode) &&
        dupeConfirming_ != record.call) {
        // Holds the call and not just a flag: if another dupe is logged next, it is asked about in
        // its own right.
        dupeConfirming_ = record.call;
        // Short, for a panel that shows the call and DUPE beside it already.
        say(machine.now(),
            "DUPE " + record.call + (onBand.empty() ? "" : " on " + onBand) +
                ": Ctrl+] L again logs it",
            "DUPE: Ctrl+] L again logs it");
        return;
    }
    // It began with its first exchange, sent or received.
    // A call heard is this contact's only when it is the one logged.
    std::optional<pc::Ticks> start = began_;
    // Keeps the earliest known time. Keyed at tick 900 with an exchange heard at 500, the contact
    // starts at 500; a missing time changes nothing.
    const auto earlier = [&](std::optional<pc::Ticks> time) {
        if (time && (!start || *time < *start)) start = time;
    };
    if (heard_) {
        earlier(heard_->exchangeHeard());
        if (heard_->call() == record.call) earlier(heard_->callHeard());
    }
    record.stationCall = station_.myCall;
    record.timeOff = utc_(machine.now());
    // With no start known, the contact begins and ends at the same time.
    record.timeOn = start ? utc_(*start) : record.timeOff;
    record.rstSent = station_.rst;
    if (heard_) {
        record.rstReceived = heard_->rst();
        record.serialReceived = heard_->serial();
    }
    // Without a sent number the record's field is left as it was constructed.
    if (serialSent_) record.serialSent = serialText(nr_);
    // A contact the log could not take was still made: the next one starts afresh all the same.
    const bool written = adif_->write(record);
    // Added even when the write failed, so that the same call shows as a dupe for the rest of the
    // run.
    worked_.add(record.call, onBand, record.mode, record.submode);
    // A record without its band is misfiled by logbooks: the operator is told how to give it.
    say(machine.now(), (written ? "logged " : "not logged ") + record.call +
                           (serialSent_ ? " NR " + serialText(nr_) : "") +
                           (!written              ? ": the ADIF log failed"
                            : !record.frequencyHz ? ", no band: --freq or --rig"
                                                  : ""));
    // The next contact starts afresh, with the next number once this one was sent.
    if (serialSent_) ++nr_;
    // Cleared only now, because the message and the step to the next number above both depend on
    // it.
    serialSent_ = false;
    began_.reset();
    dupeConfirming_.clear();
    enteredCall_.clear();
    // Otherwise otherCall() would go on giving the logged station's call, and the next keying
    // would begin a contact with it.
    if (heard_) heard_->clear();
}

}  // namespace app
