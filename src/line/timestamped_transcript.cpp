#include "line/timestamped_transcript.h"

#include "pc/cp437.h"

namespace line {

void TimestampedTranscript::scrolled(pc::Ticks, std::uint8_t top, std::uint8_t bottom) {
    if (top == 0 && bottom <= windowBottomRow) scrolledSince_ = true;
}

void TimestampedTranscript::characterWritten(pc::Ticks now, std::uint8_t row, std::uint8_t column,
                                             std::uint8_t character) {
    if (row > windowBottomRow) return;
    const bool sameLine = lineOpen_ && !scrolledSince_ && row == lastRow_ &&
                          column == lastColumn_ + 1 && keyed_ == lineSent_;
    if (!sameLine) {
        endLine();
        lineOpen_ = true;
        lineTime_ = now;
        lineSent_ = keyed_;
    }
    if (text_.size() == written_ && written_ > 0) lineTime_ = now;
    if (!text_.empty() && text_.back() == ' ' && character != ' ') {
        wordStart_ = text_.size();
        wordTime_ = now;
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

// What came of the line since it was last written, up to `end` and without the blanks that end
// it; a part after the first is marked as the line's continuation.
void TimestampedTranscript::writeUpTo(std::size_t end) {
    const std::string_view part = std::string_view(text_).substr(written_, end - written_);
    const auto last = part.find_last_not_of(' ');
    if (last != std::string_view::npos) {
        const char* kind = lineSent_ ? (written_ ? "tx+" : "tx") : (written_ ? "rx+" : "rx");
        writeLine(lineTime_, kind, part.substr(0, last + 1));
    }
    // A blank that was left out is still the line's: the next part starts after it.
    written_ = end;
}

void TimestampedTranscript::endLine() {
    if (!lineOpen_) return;
    lineOpen_ = false;
    writeUpTo(text_.size());
    text_.clear();
    written_ = 0;
    wordStart_ = 0;
}

pc::Ticks TimestampedTranscript::nextEventTime() const {
    return lineOpen_ && text_.size() > written_ ? lineTime_ + openLineWait : pc::never;
}

// Two seconds after the first character not yet written: the words that came whole go out, and
// a word still coming waits for its end, up to two seconds from its own first character.
void TimestampedTranscript::runEvent(pc::Machine&) {
    if (text_.back() != ' ' && wordStart_ > written_) {
        writeUpTo(wordStart_);
        lineTime_ = wordTime_;
    } else {
        writeUpTo(text_.size());
    }
}

void TimestampedTranscript::writeLine(pc::Ticks time, std::string_view kind,
                                      std::string_view text) {
    const std::time_t seconds = utcOf_(time);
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
