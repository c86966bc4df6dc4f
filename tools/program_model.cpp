/*
 * Models a terminal's window and the codes its keyboard sends, for a line in Murray code or ASCII.
 * Received bytes and typed keys both reach the window through put, while status messages are
 * written to it directly. One case flag, figures_, serves both directions: it picks the table for
 * received codes and decides whether a typed key needs a shift first. startTerminal chooses the
 * mode and blanks the window for a new run.
 */
#include "program_model.h"

namespace soak {
namespace {

constexpr std::uint8_t marker = 0x0F;
constexpr std::uint8_t figs = 27, ltrs = 31, cr = 0x0D, lf = 0x0A;
constexpr std::uint8_t overrun = 0x02, framing = 0x08;

// The Murray code's two cases by code, 0 where nothing is shown (and at the shifts).
constexpr std::string_view letters{"\0E\nA SIU\rDRJNFCKTZLWHYPQOBG\0MXV\0", 32};
// The literal is split because an escape would otherwise take in the digits after it, such as the
// 3 after \0. The length is given because the text holds zeros.
constexpr std::string_view figures{
    "\0"
    "3\n- \x0e"
    "87\r$4',!:(5\")2#6019?&\0./;\0",
    32};

// How a typed character goes on the line in Murray code.
struct Encoding {
    // With either, the code is the same in both cases, so no shift is sent; none means the
    // character cannot be sent.
    enum Case { none, letters, figures, either } kind = none;
    std::uint8_t code = 0;
};

Encoding encode(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c == '`') c = '\'';
    if (c == lf || c == cr || c == ' ')
        return {Encoding::either, static_cast<std::uint8_t>(letters.find(char(c)))};
    if (c == 0) return {};
    if (c >= 'A' && c <= 'Z')
        return {Encoding::letters, static_cast<std::uint8_t>(letters.find(char(c)))};
    const auto at = figures.find(char(c));
    // The range shuts out control characters that the table also holds, such as 0x0E, so typing
    // one gets no encoding.
    if (c >= 0x21 && c <= 0x3F && at != std::string_view::npos) {
        return {Encoding::figures, static_cast<std::uint8_t>(at)};
    }
    return {};
}

}  // namespace

void ProgramModel::startTerminal(LineMode mode) {
    inTerminal_ = true;
    mode_ = mode;
    ascii_ = mode == LineMode::ascii110;
    framingMarkShown_ = transmitting_ = figures_ = false;
    for (auto& line : screen_)
        line.fill(' ');
    row_ = column_ = 0;
}

// Overrun is tested first, so such a byte vanishes even with a framing error. A run of framing
// errors shows one marker, until a byte arrives with neither error.
void ProgramModel::receive(std::uint8_t byte, std::uint8_t lineStatus) {
    if (lineStatus & overrun) return;
    if (lineStatus & framing) {
        if (!framingMarkShown_) put(marker);
        framingMarkShown_ = true;
        return;
    }
    framingMarkShown_ = false;
    if (ascii_) {
        if (byte >= 0x20 || byte == cr || byte == lf) {
            controlMarkShown_ = false;
            put(byte);
        } else if (!controlMarkShown_) {
            controlMarkShown_ = true;
            put(marker);
        }
        return;
    }
    const std::uint8_t code = byte & 0x1F;
    if (code == figs) {
        figures_ = true;
    } else if (code == ltrs) {
        figures_ = false;
    } else if (const char shown = (figures_ ? figures : letters)[code]) {
        put(static_cast<std::uint8_t>(shown));
    }
}

void ProgramModel::functionKey(int number) {
    if (!transmitting_) {
        if (number == 2 && !ascii_) {
            figures_ = !figures_;
        } else if (number == 5) {
            // Transmission opens in letters case without a shift being sent, so a first figure
            // brings one and a first letter does not.
            figures_ = false;
            transmitting_ = true;
            status("Transmitting...");
        } else if (number == 10) {
            toMenu();
        } else {
            ++beeps_;
        }
        return;
    }
    if (number == 10) {
        transmitting_ = false;
        status("Receiving...");
    } else if (number != 6) {  // F6 keys the identification, with the break signal alone
        ++beeps_;
    }
}

// Returns how many codes the key added to sent_: a figure typed in letters case gives 2, its shift
// and itself; a key with no encoding gives 0 and a beep.
int ProgramModel::typedKey(std::uint8_t key) {
    if (!transmitting_) return 0;
    const auto c = static_cast<std::uint8_t>(key & 0x7F);
    const std::size_t before = sent_.size();
    if (ascii_) {
        put(c);
        send(c);
        if (c == cr) {
            send(lf);
            put(lf);
        }
        return static_cast<int>(sent_.size() - before);
    }
    const Encoding e = encode(c);
    if (e.kind == Encoding::none) {
        ++beeps_;
        return 0;
    }
    put(c);
    if (e.kind == Encoding::figures && !figures_) {
        send(figs);
        figures_ = true;
    } else if (e.kind == Encoding::letters && figures_) {
        send(ltrs);
        figures_ = false;
    }
    send(e.code);
    // Code 8 is the carriage return; a line feed follows it, both on the line and in the window.
    if (e.code == 8) {
        send(2);
        put(lf);
    }
    return static_cast<int>(sent_.size() - before);
}

void ProgramModel::put(std::uint8_t c) {
    if (c == cr) {
        crSeen_ = true;
        column_ = 0;
        return;
    }
    if (c == lf) {
        lfSeen_ = true;
        lineFeed();
        return;
    }
    // After a return without a line feed, new text would overwrite the row, so the feed is
    // supplied here: A, CR, B puts B on the next row, while CR, LF, B moves down just once.
    if (crSeen_ && !lfSeen_) lineFeed();
    screen_[row_][column_] = c;
    crSeen_ = lfSeen_ = false;
    if (++column_ < columns) return;
    column_ = 0;
    lineFeed();
}

void ProgramModel::lineFeed() {
    if (++row_ >= windowRows) {
        scrollUp();
        row_ = windowRows - 1;
    }
}

void ProgramModel::scrollUp() {
    for (int r = 1; r < windowRows; ++r)
        screen_[r - 1] = screen_[r];
    screen_[windowRows - 1].fill(' ');
}

// Moves down two rows. Arriving exactly at the last row scrolls once; starting from either of the
// last two rows scrolls twice and ends on the last.
void ProgramModel::statusAdvance() {
    int target = row_ + 2;
    if (target == windowRows - 1) {
        scrollUp();
    } else if (target > windowRows - 1) {
        scrollUp();
        scrollUp();
        target = windowRows - 1;
    }
    row_ = target;
    column_ = 0;
}

// Bypasses put, so crSeen_ and lfSeen_ stay as they were and nothing wraps: the text must fit in
// one row.
void ProgramModel::status(std::string_view text) {
    statusAdvance();
    for (const char c : text)
        screen_[row_][column_++] = static_cast<std::uint8_t>(c);
    statusAdvance();
}

}  // namespace soak
