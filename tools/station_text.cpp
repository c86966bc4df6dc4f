/*
 * Makes the texts that simulated stations send and turns them into Murray or ASCII codes, and
 * gives what a receiver should print from them. The coder walks the text with the current case as
 * its state and puts in shifts where they are needed; the printers apply the same choice of
 * characters or undo the shifts. The text makers draw from a generator seeded by the caller, so
 * the order and number of draws decide the text.
 */
#include "station_text.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <random>

#include "murray/code_tables.h"

namespace channel {

namespace {

// Compared with the code after the case bits are masked off.
constexpr std::uint8_t spaceCode = 4;

}  // namespace

// After the opening LTRS, "599 599" goes out with one FIGS under keepCase and with a second FIGS
// after the space under the other two. In "599 UR" the U gets an LTRS, except under
// countOnUnshift, where the space has already set the case back to letters.
std::vector<std::uint8_t> murrayCodesOf(std::string_view text, SpaceShifts shifts) {
    std::vector<std::uint8_t> codes{murray::LTRS};
    bool figures = false;
    bool spaceInFigures = false;  // a space went out in figures case since the last shift
    const auto send = [&](std::uint8_t entry) {
        const bool needsFigures = entry & murray::figuresCase;
        const bool either = entry & murray::eitherCase;
        // Characters that exist in both cases never cause a shift, so the FIGS owed after a space
        // waits for the next real figure, and several spaces in a row cost only one.
        if (!either && (needsFigures != figures || (needsFigures && spaceInFigures))) {
            codes.push_back(needsFigures ? murray::FIGS : murray::LTRS);
            figures = needsFigures;
            spaceInFigures = false;
        }
        const std::uint8_t code = entry & murray::murrayCodeMask;
        codes.push_back(code);
        if (code == spaceCode && figures) {
            spaceInFigures = shifts == SpaceShifts::figsAfterSpace;
            if (shifts == SpaceShifts::countOnUnshift) figures = false;
        }
    };
    for (const char ch : text) {
        if (ch == '\n') {
            send(murray::asciiToMurrayTable['\r']);
            send(murray::asciiToMurrayTable['\n']);
            continue;
        }
        const auto c = static_cast<unsigned char>(ch);
        // The table is indexed by ASCII code, hence the unsigned value and the limit of 128. A
        // '\r' is dropped because '\n' already sends both CR and LF.
        if (c >= 128 || c == '\r') continue;
        const std::uint8_t entry = murray::asciiToMurrayTable[c];
        if (!(entry & murray::noCode)) send(entry);
    }
    return codes;
}

// No shifts are needed here. A '\r' in the text is sent as it stands, so line ends should be a
// plain '\n'.
std::vector<std::uint8_t> asciiCodesOf(std::string_view text) {
    std::vector<std::uint8_t> codes;
    for (const char ch : text) {
        if (ch == '\n') {
            codes.push_back('\r');
            codes.push_back('\n');
        } else if (static_cast<unsigned char>(ch) < 128) {
            codes.push_back(static_cast<std::uint8_t>(ch));
        }
    }
    return codes;
}

// The test must choose the same characters as murrayCodesOf, or a perfect copy would be counted as
// having errors.
std::string murrayPrintable(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\n' ||
            (c < 128 && c != '\r' && !(murray::asciiToMurrayTable[c] & murray::noCode)))
            out += static_cast<char>(std::toupper(c));
    }
    return out;
}

// With keepCase, "599 599" comes out as "599 TOO", because 5 and 9 share their codes with T and O.
// The codes index the tables directly, so they must be plain codes with the case bits removed.
std::string printedUnshiftingOnSpace(const std::vector<std::uint8_t>& codes) {
    std::string out;
    bool figures = false;
    for (const std::uint8_t code : codes) {
        if (code == murray::FIGS || code == murray::LTRS) {
            figures = code == murray::FIGS;
            continue;
        }
        const char c =
            static_cast<char>((figures ? murray::figuresTable : murray::lettersTable)[code]);
        if (c == ' ') figures = false;
        // Codes without a character print nothing, and dropping CR leaves one '\n' for each CR LF.
        if (c != 0 && c != '\r') out += c;
    }
    return out;
}

namespace {

// The size must match the list: spare entries would be null pointers, which a std::string cannot
// be made from. Adding or moving words changes the text that a seed gives.
constexpr std::array<const char*, 96> words{
    "CQ",      "DE",    "TEST",  "RTTY",  "CONTEST", "QSL",     "QRZ",      "TNX",      "FER",
    "CALL",    "NAME",  "IS",    "HERE",  "MY",      "QTH",     "RIG",      "ANT",      "DIPOLE",
    "YAGI",    "BEAM",  "WX",    "SUNNY", "CLOUDY",  "RAIN",    "COLD",     "WARM",     "HW",
    "CPY",     "SOLID", "COPY",  "GOOD",  "SIGNAL",  "STRONG",  "WEAK",     "FADING",   "NOISE",
    "QRM",     "QRN",   "QSB",   "BAND",  "OPEN",    "TODAY",   "TONIGHT",  "MORNING",  "EVENING",
    "POWER",   "WATTS", "INTO",  "THE",   "AND",     "OLD",     "MAN",      "BACK",     "TO",
    "YOU",     "BK",    "SK",    "KN",    "AR",      "73",      "599",      "RST",      "UR",
    "FB",      "NICE",  "MEET",  "AGN",   "SOON",    "STATION", "TERMINAL", "UNIT",     "TONE",
    "MARK",    "SPACE", "SHIFT", "BAUD",  "PAPER",   "TAPE",    "PRINTER",  "KEYBOARD", "RADIO",
    "AMATEUR", "CLUB",  "FIELD", "DAY",   "MILES",   "NORTH",   "SOUTH",    "EAST",     "WEST",
    "LOG",     "NR",    "PSE",   "QSY",   "FREQ",    "KHZ",
};
constexpr std::array<const char*, 12> calls{
    "K1ABC", "W2XYZ", "N3RT",  "KB4QQ", "WA5LMN", "K6PIE",
    "W7TTY", "N8ZED", "AA9XX", "K0DOT", "VE3BAU", "G4FSK",
};

}  // namespace

std::string stationText(std::size_t characters, std::uint32_t seed, bool figures) {
    std::mt19937 random(seed);
    // A plain remainder is used because the standard distributions may give different numbers from
    // one C++ library to another, while mt19937 itself is fixed by the standard.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text, line;
    while (text.size() < characters) {
        std::string word;
        const std::size_t kind = pick(20);
        if (kind == 0) {
            word = calls[pick(calls.size())];
        } else if (kind == 1) {
            word = std::to_string(pick(1000));
        } else {
            word = words[pick(words.size())];
        }
        // Words such as "73" and "599" are caught here as well as numbers, and every call sign has
        // a digit, so without figures none of these remain.
        if (!figures && word.find_first_of("0123456789") != std::string::npos) continue;
        // The 1 is for the blank: a line of 58 still takes "RADIO" (58 + 1 + 5 = 64), but
        // "PRINTER" starts a new one.
        if (line.size() + 1 + word.size() > 64) {
            text += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // Only finished lines count towards `characters`, so the loop ends just after a line is moved
    // to `text`, and the word that did not fit becomes the last line.
    return text + line + '\n';
}

std::string contestExchanges(std::size_t characters, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto call = [&] { return std::string(calls[pick(calls.size())]); };
    std::string text;
    while (text.size() < characters) {
        char number[8];
        // Serials run from 1 to 999 and are padded to three digits, so 7 is sent as "007".
        std::snprintf(number, sizeof number, "%03zu", 1 + pick(999));
        // The initialisers run from left to right, so `me` is always drawn before `them`. Each
        // round makes four draws, even when the line does not use them all.
        const std::string nr = number, me = call(), them = call();
        switch (pick(3)) {
            case 0:
                text += them + " 599 " + nr + " " + nr + " " + me + "\n";
                break;
            case 1:
                text += "TU " + me + " TEST\n";
                break;
            default:
                text += me + " DE " + them + " 5NN " + nr + " " + nr + " K\n";
                break;
        }
    }
    return text;
}

}  // namespace channel
