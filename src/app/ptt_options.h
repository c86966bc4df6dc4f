#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "line/ptt_key.h"

namespace app {

// What --ptt asks for: "none", "vox", "rts:DEVICE", "dtr:DEVICE" or
// "cat:MODEL[:DEVICE[:BAUD]]". A CAT device that is a path ("/dev/ttyUSB0:9600") may end in a
// baud rate; any other is a network rig's host:port ("localhost:4532"), taken whole.
struct PttChoice {
    enum class Kind { none, vox, rts, dtr, cat };
    Kind kind = Kind::none;
    std::string device;
    int model = 0;
    std::optional<int> baud;

    friend bool operator==(const PttChoice&, const PttChoice&) = default;
};

// Throws pc::UserError with the one-line reason for what is not one of those.
PttChoice parsePtt(const std::string& text);

// What keys the transmitter: as --ptt names it, or a key the caller built (a test's).
using PttDevice = std::variant<PttChoice, std::unique_ptr<line::PttKey>>;

// Opens, released, what keys the transmitter (serial ports locked in `lockDirectory`), or takes
// the one built; null for VOX and none. Throws pc::UserError when it cannot be used.
std::unique_ptr<line::PttKey> openPtt(PttDevice& device, const std::string& lockDirectory);

}  // namespace app
