#include "host/screen_view.h"

#include <curses.h>

#include <array>
#include <cwchar>
#include <string>

#include "pc/cp437.h"

namespace host {

namespace {

// The code page 437 glyphs as wide characters, decoded once from the UTF-8 table.
const std::array<wchar_t, 256>& wideGlyphs() {
    static const std::array<wchar_t, 256> table = [] {
        std::array<wchar_t, 256> t{};
        for (int code = 0; code < 256; ++code) {
            const std::string_view utf8 = pc::cp437Glyph(static_cast<std::uint8_t>(code));
            const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
            std::uint32_t cp = b(0);
            if (utf8.size() == 2) cp = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
            if (utf8.size() == 3) cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
            t[code] = static_cast<wchar_t>(cp);
        }
        return t;
    }();
    return table;
}

// Attribute 07h is the terminal's normal colours; bright and reverse video are kept.
attr_t cursesAttribute(std::uint8_t attribute) {
    attr_t a = A_NORMAL;
    if ((attribute & 0x70) && !(attribute & 0x07)) a |= A_REVERSE;
    if (attribute & 0x08) a |= A_BOLD;
    return a;
}

}  // namespace

ScreenView::ScreenView(pc::Machine& machine, LinePanel& panel) : machine_(machine), panel_(panel) {}

bool ScreenView::fits() const {
    return LINES >= pc::Video::rows && COLS >= machine_.video().columns();
}

void ScreenView::resized() {
    valid_ = false;
    panelShown_.clear();
    clearok(curscr, TRUE);
    erase();
    wrefresh(stdscr);
}

void ScreenView::drawNotice() {
    erase();
    const std::string text = "rtty needs a terminal of at least " +
                             std::to_string(machine_.video().columns()) + "x25 (this one is " +
                             std::to_string(COLS) + "x" + std::to_string(LINES) + ")";
    mvaddnstr(LINES / 2, 0, text.c_str(), COLS);
    wrefresh(stdscr);
}

void ScreenView::drawPanel() {
    if (LINES <= pc::Video::rows) return;
    std::string signature = panel_.modeText();
    const auto indicators = panel_.indicators(machine_);
    for (const auto& indicator : indicators)
        signature += indicator.lit ? '1' : '0';
    if (signature == panelShown_) return;
    panelShown_ = signature;
    move(pc::Video::rows, 0);
    clrtoeol();
    attron(A_BOLD);
    addstr((" " + panel_.modeText() + " ").c_str());
    attroff(A_BOLD);
    for (const auto& indicator : indicators) {
        addch(' ');
        if (indicator.lit) attron(A_REVERSE);
        addstr((" " + std::string(indicator.label) + " ").c_str());
        if (indicator.lit) attroff(A_REVERSE);
    }
}

void ScreenView::update() {
    const pc::Video& video = machine_.video();
    if (!fits()) {
        if (valid_ || generationShown_ != 0) drawNotice();
        valid_ = false;
        generationShown_ = 0;
        return;
    }
    const int columns = video.columns();
    const bool changed = !valid_ || video.generation() != generationShown_;
    if (changed) {
        if (shown_.size() != static_cast<std::size_t>(columns * pc::Video::rows)) {
            shown_.assign(static_cast<std::size_t>(columns * pc::Video::rows), pc::Cell{});
            valid_ = false;
        }
        if (!valid_) erase();
        const auto& glyphs = wideGlyphs();
        for (int row = 0; row < pc::Video::rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const pc::Cell& cell = video.cell(0, row, column);
                pc::Cell& old = shown_[static_cast<std::size_t>(row * columns + column)];
                if (valid_ && cell == old) continue;
                old = cell;
                const wchar_t text[2] = {glyphs[cell.character], 0};
                cchar_t c;
                setcchar(&c, text, cursesAttribute(cell.attribute), 0, nullptr);
                mvadd_wch(row, column, &c);
            }
        }
        valid_ = true;
        generationShown_ = video.generation();
    }
    drawPanel();
    const pc::CursorPosition at = video.cursor(0);
    if (at.row < pc::Video::rows && at.column < columns) {
        curs_set(1);
        move(at.row, at.column);
    } else {
        curs_set(0);
    }
    wrefresh(stdscr);
}

}  // namespace host
