/*
 * Copies the window's characters to a stream as they come and works out the line breaks from the
 * cursor's row, its column and the scrolls since the last character.
 */
#include "line/transcript.h"

#include "pc/cp437.h"

namespace line {

void Transcript::scrolled(pc::Ticks, std::uint8_t top, std::uint8_t bottom) {
    if (top == 0 && bottom <= windowBottomRow) ++scrollsSince_;
}

void Transcript::characterWritten(pc::Ticks, std::uint8_t row, std::uint8_t column,
                                  std::uint8_t character) {
    if (row > windowBottomRow) return;
    if (started_) {
        const bool sameLine = scrollsSince_ == 0 && row == lastRow_ && column == lastColumn_ + 1;
        if (!sameLine) {
            // One break for each row the text moved down; at least one for any other jump.
            const int advanced = row + scrollsSince_ - lastRow_;
            // One scroll with both characters on row 21 gives 21 + 1 - 21 = 1 break. A jump up
            // from row 10 to row 3 gives -7, which still makes one.
            for (int i = 0; i < (advanced > 1 ? advanced : 1); ++i)
                std::fputc('\n', out_);
            std::fflush(out_);
        }
    }
    const std::string_view glyph = pc::cp437Glyph(character);
    std::fwrite(glyph.data(), 1, glyph.size(), out_);
    started_ = true;
    lineOpen_ = true;
    lastRow_ = row;
    lastColumn_ = column;
    scrollsSince_ = 0;
}

void Transcript::finish() {
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
}

}  // namespace line
