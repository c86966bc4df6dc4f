/*
 * Parses the --ptt text into a PttChoice and turns a choice into the key that holds the
 * transmitter on. parsePtt looks at the text alone and opens nothing, so a malformed option ends
 * in a UserError before a device is touched. openPtt does the opening later and hands the key's
 * ownership to its caller.
 */
#include "app/ptt_options.h"

#include <charconv>

#include "line/cat_ptt.h"
#include "line/serial_ptt.h"
#include "pc/user_error.h"

namespace app {

namespace {

// Only a whole positive decimal passes: "9600x", "+5", " 5", "0", "-1", an empty text and a value
// too large for int all give nothing.
std::optional<int> number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

[[noreturn]] void refuse(const std::string& text, const std::string& why) {
    throw pc::UserError("--ptt " + text + ": " + why +
                        " (none, vox, rts:DEVICE, dtr:DEVICE or cat:MODEL:DEVICE[:BAUD])");
}

}  // namespace

PttChoice parsePtt(const std::string& text) {
    PttChoice choice;
    if (text == "none") return choice;
    if (text == "vox") {
        choice.kind = PttChoice::Kind::vox;
        return choice;
    }
    // Without a colon substr takes the whole text, so a bare "rts" gives that kind and an empty
    // rest, refused below.
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (kind == "rts" || kind == "dtr") {
        if (rest.empty()) refuse(text, "which serial port?");
        choice.kind = kind == "rts" ? PttChoice::Kind::rts : PttChoice::Kind::dtr;
        choice.device = rest;
        return choice;
    }
    if (kind != "cat") refuse(text, "not a way to key the transmitter");
    choice.kind = PttChoice::Kind::cat;
    // For "cat:2:localhost:4532" the rest is "2:localhost:4532": the model is 2 and the device
    // "localhost:4532".
    const auto modelEnd = rest.find(':');
    const auto model = number(rest.substr(0, modelEnd));
    if (!model) refuse(text, "the rig model is a number, as rigctl -l lists them");
    choice.model = *model;
    if (modelEnd == std::string::npos) return choice;
    choice.device = rest.substr(modelEnd + 1);
    if (choice.device.empty()) refuse(text, "which device?");
    const auto lastColon = choice.device.rfind(':');
    // "/dev/ttyUSB0:9600" is cut at its last colon, while "localhost:4532" keeps its port. A path
    // with a colon of its own, "/dev/a:b", is refused, since "b" is no number.
    if (choice.device.front() == '/' && lastColon != std::string::npos) {
        const auto baud = number(choice.device.substr(lastColon + 1));
        if (!baud) refuse(text, "the baud rate is a number");
        choice.baud = baud;
        choice.device.resize(lastColon);
    }
    return choice;
}

std::unique_ptr<line::PttKey> openPtt(PttDevice& device, const std::string& lockDirectory) {
    // The move leaves a null pointer in `device`, so a built key can be taken once.
    if (auto* built = std::get_if<std::unique_ptr<line::PttKey>>(&device)) return std::move(*built);
    const PttChoice& choice = std::get<PttChoice>(device);
    switch (choice.kind) {
        case PttChoice::Kind::rts:
        case PttChoice::Kind::dtr:
            return std::make_unique<line::SerialPtt>(
                choice.device,
                choice.kind == PttChoice::Kind::rts ? line::ModemLine::rts : line::ModemLine::dtr,
                lockDirectory);
        case PttChoice::Kind::cat:
            return std::make_unique<line::CatPtt>(choice.model, choice.device, choice.baud);
        default:
            return nullptr;
    }
}

}  // namespace app
