/*
 * Writes the notice at the left of the middle row, row 12 of 24, and clears the frame's cursor, so
 * that none stands beside the text.
 */
#include "host/too_small_notice.h"

#include <string>

namespace host {

void renderTooSmallNotice(Frame& frame, int neededColumns, int neededRows) {
    const std::string text = "rtty needs a terminal of at least " + std::to_string(neededColumns) +
                             "x" + std::to_string(neededRows) + " (this one is " +
                             std::to_string(frame.columns()) + "x" + std::to_string(frame.rows()) +
                             ")";
    frame.write(frame.rows() / 2, 0, text);
    frame.cursor.reset();
}

}  // namespace host
