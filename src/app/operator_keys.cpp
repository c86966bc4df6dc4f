#include "app/operator_keys.h"

#include <cstdio>
#include <utility>

#include "pc/key_names.h"

namespace app {

namespace {

constexpr std::uint8_t enter = 0x0D, backspace = 0x08, escape = 0x1B;

void type(pc::Machine& machine, std::string_view text) {
    for (const char c : text)
        machine.keyboard().press(pc::keyForCharacter(static_cast<std::uint8_t>(c)));
}

}  // namespace

OperatorKeys::OperatorKeys(Station station, std::optional<host::MacroBank> macros,
                           line::AdifLog* adif, line::ReceivedExchange* heard,
                           std::function<std::time_t(pc::Ticks)> utc)
    : station_(std::move(station)),
      macros_(std::move(macros)),
      adif_(adif),
      heard_(heard),
      utc_(std::move(utc)) {}

std::string OperatorKeys::otherCall() const {
    if (!enteredCall_.empty()) return enteredCall_;
    if (!heard_) return {};
    heard_->endWord();
    return heard_->call();
}

std::string OperatorKeys::serialText(int nr) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", nr);
    return text;
}

std::string OperatorKeys::panelText(pc::Ticks now) const {
    if (prefix_.waiting()) return "Ctrl+] 1-9 0: F1-F10, L: log, C: call";
    if (callEntry_) return "CALL? " + *callEntry_ + "_  (Enter, Esc)";
    if (!message_.empty() && now - messageTime_ < 10 * pc::ticksPerSecond) return message_;
    // The call that {CALL} gives; a word still coming in is not taken for it here.
    const std::string call = !enteredCall_.empty() ? enteredCall_ : heard_ ? heard_->call() : "";
    return call.empty() ? std::string() : "CALL " + call;
}

void OperatorKeys::say(pc::Ticks now, std::string message) {
    message_ = std::move(message);
    messageTime_ = now;
}

void OperatorKeys::keyTyped(pc::Machine& machine, pc::Key key) {
    if (callEntry_) {
        enterCall(key);
        return;
    }
    const host::FunctionKeyPrefix::Outcome outcome = prefix_.take(key);
    if (outcome.command) command(machine, outcome.command);
    for (const pc::Key& each : outcome.keys) {
        const host::Macro* macro = macros_ ? macros_->find(each) : nullptr;
        if (macro) {
            runMacro(machine, *macro);
        } else {
            machine.keyboard().press(each);
        }
    }
}

void OperatorKeys::runMacro(pc::Machine& machine, const host::Macro& macro) {
    bool sentSerial = false;
    for (const host::MacroPart& part : macro.parts) {
        switch (part.kind) {
            case host::MacroPart::Kind::text:
                type(machine, part.text);
                break;
            case host::MacroPart::Kind::key:
                machine.keyboard().press(part.key);
                break;
            case host::MacroPart::Kind::field:
                switch (part.field) {
                    case host::MacroField::myCall:
                        type(machine, station_.myCall);
                        break;
                    case host::MacroField::call:
                        type(machine, otherCall());
                        break;
                    case host::MacroField::nr:
                        lastSerialSent_ = serialText(nr_);
                        type(machine, lastSerialSent_);
                        sentSerial = true;
                        break;
                    case host::MacroField::rst:
                        type(machine, station_.rst);
                        break;
                    case host::MacroField::utc: {
                        const std::time_t now = utc_(machine.now());
                        std::tm utc{};
                        gmtime_r(&now, &utc);
                        char text[8];
                        std::strftime(text, sizeof text, "%H%M", &utc);
                        type(machine, text);
                        break;
                    }
                    case host::MacroField::log:
                        logContact(machine);
                        break;
                }
                break;
        }
    }
    // The number goes up once the macro has sent it, however often it stands in the text.
    if (sentSerial) ++nr_;
}

void OperatorKeys::command(pc::Machine& machine, char which) {
    if (which == 'c') {
        callEntry_ = std::string();
    } else if (which == 'l') {
        logContact(machine);
    }
}

void OperatorKeys::enterCall(pc::Key key) {
    const std::uint8_t c = key.character;
    if (c == enter) {
        enteredCall_ = *callEntry_;
        callEntry_.reset();
    } else if (c == escape) {
        callEntry_.reset();
    } else if (c == backspace) {
        if (!callEntry_->empty()) callEntry_->pop_back();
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
    record.call = otherCall();
    if (record.call.empty()) {
        say(machine.now(), "not logged: no call (Ctrl+] C)");
        return;
    }
    record.stationCall = station_.myCall;
    record.utc = utc_(machine.now());
    record.rstSent = station_.rst;
    if (heard_) {
        record.rstReceived = heard_->rst();
        record.serialReceived = heard_->serial();
    }
    record.serialSent = lastSerialSent_;
    adif_->write(record);
    say(machine.now(), "logged " + record.call);
    // The next contact starts afresh.
    enteredCall_.clear();
    lastSerialSent_.clear();
    if (heard_) heard_->clear();
}

}  // namespace app
