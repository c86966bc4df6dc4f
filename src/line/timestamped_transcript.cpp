/*
 * Gathers the window's characters into text_ and writes them out a line at a time.
 * characterWritten() adds to the open line while each character directly follows the last;
 * otherwise it has endLine() write the old line and opens a new one. A one-line printed string
 * also ends the open line.
 */
#include "line/timestamped_transcript.h"

#include "pc/cp437.h"

namespace line {

void TimestampedTranscript::scrolled(pc::Ticks, std::uint8_t top, std::uint8_t bottom) {
    if (top == 0 && bottom <= windowBottomRow) scrolledSince_ = true;
}

void TimestampedTranscript::characterWritten(pc::Ticks now, std::uint8_t row, std::uint8_t column,
                                             std::uint8_t character) {
    if (row > windowBottomRow) return;
    // Keying counts too: after an RTS change the next character starts a new line even in the next
    // column, so no line mixes "rx" and "tx".
    const bool sameLine = lineOpen_ && !scrolledSince_ && row == lastRow_ &&
                          column == lastColumn_ + 1 && keyed_ == lineSent_;
    if (!sameLine) {
        endLine();
        lineOpen_ = true;
        lineTime_ = now;
        lineSent_ = keyed_;
    }
    text_ += pc::cp437Glyph(character);
    lastRow_ = row;
    lastColumn_ = column;
    scrolledSince_ = false;
}

void TimestampedTranscript::stringPrinted(pc::Ticks now, std::uint8_t row, std::string_view text) {
    // A one-line text in the window is a status message; the menu's page of lines is not.
    if (row > windowBottomRow || text.find_first_of("\r\n") != std::string_view::npos) return;
    endLine();
    if (text.find_first_not_of(' ') != std::string_view::npos) writeLine(now, "--", text);
}

void TimestampedTranscript::endLine() {
    if (!lineOpen_) return;
    lineOpen_ = false;
    const auto last = text_.find_last_not_of(' ');
    // Trailing blanks are cut, so "CQ DE  " is written as "CQ DE"; a line of blanks alone is
    // dropped.
    if (last != std::string::npos)
        writeLine(lineTime_, lineSent_ ? "tx" : "rx", text_.substr(0, last + 1));
    text_.clear();
}

void TimestampedTranscript::writeLine(pc::Ticks time, std::string_view kind,
                                      std::string_view text) {
    // Fractions of a second are dropped: 2.9 s of machine time stamps the line start_ + 2.
    const std::time_t seconds = start_ + static_cast<std::time_t>(time / pc::ticksPerSecond);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(out_, "%s %.*s %.*s\n", stamp, static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

void TimestampedTranscript::finish() {
    endLine();
}

}  // namespace line
