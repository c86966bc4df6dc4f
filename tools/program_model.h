#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// A small model of the terminal program, written apart from it, for the soak to check it
// against: what the receive window shows for the received characters in each line mode, what
// goes on the line for typed keys, the alert tones and whether the transmitter is keyed.
namespace soak {

enum class LineMode { murray45, murray74, ascii110 };

class ProgramModel {
  public:
    static constexpr int windowRows = 22, columns = 80;
    using Screen = std::array<std::array<std::uint8_t, columns>, windowRows>;

    // F1, F2 or F3 at the menu.
    void startTerminal(LineMode mode);
    // F10 in receive mode: the menu, whose screen is not modelled.
    void toMenu() { inTerminal_ = false; }

    // A received character with its LSR error bits, in receive mode.
    void receive(std::uint8_t byte, std::uint8_t lineStatus);
    // A function key (1 to 10) in the terminal, either mode.
    void functionKey(int number);
    // An ordinary key in the terminal: dropped in receive mode, sent in transmit mode. How many
    // characters it put on the line.
    int typedKey(std::uint8_t character);

    bool inTerminal() const { return inTerminal_; }
    bool transmitting() const { return transmitting_; }
    bool ascii() const { return ascii_; }
    LineMode mode() const { return mode_; }
    const Screen& screen() const { return screen_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    const std::vector<std::uint8_t>& sent() const { return sent_; }
    std::uint64_t beeps() const { return beeps_; }

  private:
    void put(std::uint8_t character);  // one character into the window, teletype fashion
    void lineFeed();
    void scrollUp();
    void statusAdvance();
    void status(std::string_view text);
    void send(std::uint8_t code) { sent_.push_back(code); }

    bool inTerminal_ = false;
    LineMode mode_ = LineMode::murray45;
    // The program's flags.
    bool ascii_ = false, framingMarkShown_ = false, controlMarkShown_ = false;
    bool transmitting_ = false, figures_ = false;
    bool crSeen_ = false, lfSeen_ = false;
    // The window and its cursor.
    Screen screen_{};
    int row_ = 0, column_ = 0;
    std::vector<std::uint8_t> sent_;
    std::uint64_t beeps_ = 0;
};

}  // namespace soak
