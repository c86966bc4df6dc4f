/*
 * Maps a character code to one printable ASCII character, through a table for the codes on either
 * side of the printable range.
 */
#include "host/ascii_look_alikes.h"

#include <string_view>

namespace host {

namespace {

// 00h-1Fh, then 7Fh-FFh; 20h-7Eh are themselves.
constexpr std::string_view low = " oo****ooooo+dd*><|!PS_|^v><L-^v";
constexpr std::string_view high =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8pen"
    "=+><()/~o..vn2# ";
static_assert(low.size() == 0x20 && high.size() == 0x81, "one character a code");

}  // namespace

char asciiLookAlike(std::uint8_t code) {
    if (code < 0x20) return low[code];
    if (code < 0x7F) return static_cast<char>(code);
    // 7Fh takes entry 0 and FFh entry 80h, the last one.
    return high[code - 0x7F];
}

}  // namespace host
