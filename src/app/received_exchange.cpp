#include "app/received_exchange.h"

#include <algorithm>
#include <array>

#include "murray/code_tables.h"

namespace app {

namespace {

using CaseTable = std::array<char, 128>;

// Each letter and the figure on the same code, both ways; the rest stand for themselves.
constexpr CaseTable deriveOtherCase() {
    CaseTable table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = static_cast<char>(c);
    for (std::uint8_t code = 0; code < 32; ++code) {
        const std::uint8_t letter = murray::lettersTable[code];
        const std::uint8_t figure = murray::figuresTable[code];
        if (letter < 'A' || letter > 'Z' || figure < 0x21 || figure > 0x7E) continue;
        table[letter] = static_cast<char>(figure);
        table[figure] = static_cast<char>(letter);
    }
    return table;
}

inline constexpr CaseTable otherCaseTable = deriveOtherCase();
static_assert(otherCaseTable['Q'] == '1' && otherCaseTable['P'] == '0' &&
              otherCaseTable['1'] == 'Q');
static_assert(otherCaseTable['N'] == ',' && otherCaseTable['S'] == 'S', "S has the bell");

bool isDigits(std::string_view word) {
    return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

bool isCallSign(const std::string& word) {
    const bool letter = std::ranges::any_of(word, [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool digit = std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; });
    const bool allowed = std::ranges::all_of(
        word, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; });
    return letter && digit && allowed && word.size() >= 3 && word.size() <= 12;
}

// The word as one of the keywords of an exchange, in either case; else empty.
std::string keywordOf(const std::string& word) {
    for (const std::string& reading : {word, otherCase(word)}) {
        if (reading == "DE" || reading == "RST" || reading == "NR") return reading;
    }
    return {};
}

// A number of up to six digits, in either case ("017", or "PQU" read in letters).
std::optional<std::string> numberOf(const std::string& word) {
    if (word.size() > 6) return std::nullopt;
    if (isDigits(word)) return word;
    if (const std::string figures = otherCase(word); isDigits(figures)) return figures;
    return std::nullopt;
}

// A report, readability 1-5 and strength and tone 1-9, with N cut for 9 ("5NN").
std::optional<std::string> reportOf(const std::string& word) {
    std::string uncut = word;
    std::ranges::replace(uncut, 'N', '9');
    const auto number = numberOf(uncut);
    if (!number || number->size() != 3) return std::nullopt;
    const std::string& r = *number;
    if (r[0] < '1' || r[0] > '5' || r[1] < '1' || r[2] < '1') return std::nullopt;
    return r;
}

}  // namespace

std::string otherCase(std::string_view word) {
    std::string read;
    for (const char c : word)
        read += static_cast<unsigned char>(c) < otherCaseTable.size()
                    ? otherCaseTable[static_cast<unsigned char>(c)]
                    : c;
    return read;
}

void ReceivedExchange::rtsChanged(pc::Ticks, bool on) {
    endWord();
    keyed_ = on;
}

void ReceivedExchange::characterWritten(pc::Ticks now, std::uint8_t row, std::uint8_t column,
                                        std::uint8_t character) {
    if (row > windowBottomRow || keyed_) return;
    // A jump to another place (a new line) ends a word as a blank does.
    if (row != lastRow_ || column != lastColumn_ + 1) endWord();
    lastRow_ = row;
    lastColumn_ = column;
    const char c = static_cast<char>(character);
    if (c == ' ' || character < 0x20 || character > 0x7E) {
        endWord();
        return;
    }
    if (word_.empty()) wordTime_ = now;
    word_ += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A hyphen parts the report from the number ("599-017") as a blank does; no call holds one.
void ReceivedExchange::endWord() {
    std::string_view rest = word_;
    while (!rest.empty()) {
        const auto hyphen = std::min(rest.find('-'), rest.size());
        if (hyphen > 0) take(std::string(rest.substr(0, hyphen)));
        rest.remove_prefix(std::min(hyphen + 1, rest.size()));
    }
    word_.clear();
}

void ReceivedExchange::takeExchange(std::string& field, const std::string& value, pc::Ticks heard) {
    field = value;
    if (!exchangeHeard_) exchangeHeard_ = heard;
}

void ReceivedExchange::takeSerial(const std::string& value, const std::string& word) {
    takeExchange(serial_, value, wordTime_);
    serialInOtherCase_ = !isDigits(word);
}

// A report stands before the serial number, or after "RST"; a number after "NR" is the serial,
// and a report before "NR" is the report. A word that repeats the report keeps it waiting for
// its number; any other word ends the wait.
void ReceivedExchange::take(const std::string& word) {
    const std::string keyword = keywordOf(word);
    const auto number = numberOf(word);
    const auto report = reportOf(word);
    const bool serialInOtherCase = serialInOtherCase_;
    serialInOtherCase_ = false;
    // Another station's call begins its contact where it was heard.
    if (previous_ == "DE" && isCallSign(word) && word != call_) {
        call_ = word;
        callHeard_ = wordTime_;
    }
    if (serialInOtherCase && number && isDigits(word)) {
        // The word before, read as a number in the other case ("TU" is 57), was a word: a
        // sender in letters shifts to figures for its number, which is this one (a serial's
        // length, as any other).
        serial_ = *number;
    } else if (previous_ == "NR" && number) {
        if (pendingRst_) takeExchange(rst_, *pendingRst_, pendingRstTime_);
        takeSerial(*number, word);
        pendingRst_.reset();
    } else if (previous_ == "RST" && report) {
        takeExchange(rst_, *report, wordTime_);
        pendingRst_ = report;
        pendingRstTime_ = wordTime_;
    } else if (pendingRst_ && report && *report == *pendingRst_) {
        // the report repeated
    } else if (pendingRst_ && number && keyword.empty()) {
        takeExchange(rst_, *pendingRst_, pendingRstTime_);
        takeSerial(*number, word);
        pendingRst_.reset();
    } else if (keyword != "NR") {
        pendingRst_ = report;
        pendingRstTime_ = wordTime_;
    }
    previous_ = keyword.empty() ? word : keyword;
}

void ReceivedExchange::clear() {
    call_.clear();
    rst_.clear();
    serial_.clear();
    pendingRst_.reset();
    serialInOtherCase_ = false;
    callHeard_.reset();
    exchangeHeard_.reset();
}

}  // namespace app
