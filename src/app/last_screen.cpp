/*
 * Collects the first page of the machine's display as text, cuts the trailing spaces and the blank
 * rows at top and bottom, and prints what is left.
 */
#include "app/last_screen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace app {

void printLastScreen(const pc::Video& video) {
    std::vector<std::string> rows;
    for (int r = 0; r < pc::Video::rows; ++r) {
        std::string row;
        for (int c = 0; c < video.columns(); ++c)
            row += pc::cp437Glyph(video.cell(0, r, c).character);
        // A row of spaces becomes empty here, because npos + 1 wraps to 0; the trimming loops
        // below count on that.
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::size_t first = 0;
    while (first < rows.size() && rows[first].empty())
        ++first;
    for (std::size_t i = first; i < rows.size(); ++i)
        std::printf("%s\n", rows[i].c_str());
}

}  // namespace app
