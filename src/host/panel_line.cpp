#include "host/panel_line.h"

#include <algorithm>

namespace host {

void PanelLine::add(PanelPart part, PanelItem item) {
    entries_.push_back({part, std::move(item)});
}

void PanelLine::addNotice(std::string_view text, std::string_view brief) {
    if (text.empty()) return;
    // Padded, so that its reverse video stands apart from the items beside it.
    add(PanelPart::notice,
        {" " + std::string(text) + " ",
         brief.empty() ? std::string() : " " + std::string(brief) + " ", CellStyle::reverse});
}

int PanelLine::cellsOf(std::string_view text) {
    return static_cast<int>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PanelLine::render(CellGrid& grid, int row) const {
    const auto width = [](const std::string& text) { return cellsOf(text) + 1; };
    const auto briefOf = [](const PanelItem& item) -> const std::string& {
        return item.brief.empty() ? item.text : item.brief;
    };
    int fullWidth = 0, noticesFull = 0;
    for (const Entry& e : entries_)
        (e.part == PanelPart::notice ? noticesFull : fullWidth) += width(e.item.text);
    const bool full = fullWidth + std::max(noticeRoom, noticesFull) <= grid.columns();
    const auto form = [&](const PanelItem& item) -> const std::string& {
        return full ? item.text : briefOf(item);
    };

    // The room the essentials leave; in it the notices that fit whole once every detail has
    // made way (all of it for a first one that does not), and beside them as many details as
    // still fit. A detail never gives way to a notice that could not be shown anyway.
    int left = grid.columns();
    for (const Entry& e : entries_)
        if (e.part == PanelPart::essential) left -= width(form(e.item));
    int noticesWidth = 0;
    for (const Entry& e : entries_) {
        if (e.part != PanelPart::notice) continue;
        const int needed = width(briefOf(e.item));
        if (noticesWidth + needed > left) {
            if (noticesWidth == 0) noticesWidth = left;
            break;
        }
        noticesWidth += needed;
    }
    std::size_t detailsKept = 0;
    int detailsWidth = 0;
    for (const Entry& e : entries_) {
        if (e.part != PanelPart::detail) continue;
        detailsWidth += width(form(e.item));
        if (detailsWidth + noticesWidth > left) break;
        ++detailsKept;
    }

    int column = 0;
    const auto draw = [&](const std::string& text, std::uint8_t style) {
        column = grid.write(row, column, text, style) + 1;
    };
    for (const Entry& e : entries_)
        if (e.part == PanelPart::essential) draw(form(e.item), e.item.style);
    std::size_t details = 0;
    for (const Entry& e : entries_)
        if (e.part == PanelPart::detail && details++ < detailsKept)
            draw(form(e.item), e.item.style);
    for (const Entry& e : entries_) {
        if (e.part != PanelPart::notice || column >= grid.columns()) continue;
        const int room = grid.columns() - column;
        const std::string& shown = cellsOf(e.item.text) <= room ? e.item.text : briefOf(e.item);
        draw(shown, e.item.style);  // cut at the edge when even the short form is too long
    }
}

}  // namespace host
