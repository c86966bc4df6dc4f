/*
 * Joins characters written next to each other on a row into upper-case words and stores a word
 * when the one before it is a known marker: "RST" then "599" sets the report. A later match
 * replaces the earlier one, and text below the window or written while RTS is on is passed over.
 */
#include "line/received_exchange.h"

#include <algorithm>

namespace line {

namespace {

// Needs both a letter and a digit, so "TEST" and "599" fail; lower case need not be tested, since
// words are stored in capitals.
bool isCallSign(const std::string& word) {
    const bool letter = std::ranges::any_of(word, [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool digit = std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; });
    const bool allowed = std::ranges::all_of(
        word, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; });
    return letter && digit && allowed && word.size() >= 3 && word.size() <= 12;
}

bool isNumber(const std::string& word) {
    return !word.empty() && word.size() <= 6 &&
           std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void ReceivedExchange::rtsChanged(pc::Ticks, bool on) {
    // Ends the word before the state changes, so text from before and after a transmission cannot
    // run together.
    endWord();
    keyed_ = on;
}

void ReceivedExchange::characterWritten(pc::Ticks, std::uint8_t row, std::uint8_t column,
                                        std::uint8_t character) {
    if (row > windowBottomRow || keyed_) return;
    // A jump to another place (a new line) ends a word as a blank does.
    if (row != lastRow_ || column != lastColumn_ + 1) endWord();
    lastRow_ = row;
    lastColumn_ = column;
    const char c = static_cast<char>(character);
    if (c == ' ' || character < 0x20 || character > 0x7E) {
        endWord();
    } else {
        word_ += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

void ReceivedExchange::endWord() {
    if (word_.empty()) return;
    if (previous_ == "DE" && isCallSign(word_)) call_ = word_;
    if (previous_ == "RST" && word_.size() == 3 && isNumber(word_)) rst_ = word_;
    if (previous_ == "NR" && isNumber(word_)) serial_ = word_;
    previous_ = std::move(word_);
    word_.clear();
}

void ReceivedExchange::clear() {
    call_.clear();
    rst_.clear();
    serial_.clear();
}

}  // namespace line
